#pragma once

#include <string>
#include <vector>

class ZelCallsDatabase;

// The watched folders of the calls index for the users dialog's folder tree: all of them, or
// only those at or below the given folders (each passed to the database as a bound value).
// Sorted; empty when the query fails (logged by the database layer).
std::vector<std::string> ReadIndexFolders(ZelCallsDatabase& database);
std::vector<std::string> ReadIndexFolders(ZelCallsDatabase& database,
                                          const std::vector<std::string>& limitTo);

// Folder paths nested under the nearest listed ancestor; a node's label is its path relative to
// its parent, or the whole path at the top.
struct FolderNode {
    std::string path;
    std::string label;
    std::vector<FolderNode> children;
};
std::vector<FolderNode> BuildFolderTree(std::vector<std::string> paths);
