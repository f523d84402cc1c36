#pragma once

#include <memory>
#include <string>
#include <vector>

// A folder of saved items on disk (score forms, saved queries, saved call lists), without
// windows: listing a folder, checking names, choosing free names, renaming, copying and making
// folders. Names never leave the folder they are given for, and nothing here replaces an entry
// that is already there. `component` starts the log lines ("Score Forms", ...).
namespace itemfolder {

struct FileInfo {
    std::string path;  // full path
    std::string name;  // the folder name, or the file name without its extension
    bool isFolder = false;
};
using FileInfoPtr = std::shared_ptr<FileInfo>;

// Subfolders and files with `extension` (".Form"; compared in any case), folders first, then
// by name ignoring case. Hidden entries (a leading dot) are left out. An unreadable folder lists
// nothing.
std::vector<FileInfoPtr> ListFolder(const std::string& folder, const std::string& extension,
                                    const char* component);

// Characters refused in a renamed item's label and in a new folder's name.
inline constexpr const char* kLabelForbidden = "|\\{}:?*";
inline constexpr const char* kFolderForbidden = "\\{}:?*";

// A name that stays one entry of its folder: none of `forbidden`, no "/" or NUL, no leading dot
// (so neither "." nor ".." nor a hidden entry) and, with `extension`, at most 255 bytes.
bool IsValidName(const std::string& name, const char* forbidden, const std::string& extension);

// Whether the folder holds an entry of this file name, ignoring case; `except` (a full path)
// does not count. Throws std::filesystem::filesystem_error when the folder cannot be read.
bool NameTaken(const std::string& folder, const std::string& fileName,
               const std::string& except = {});

// folder/base+extension, or with " (1)", " (2)", ... before the extension while that name is
// taken. Empty when the folder cannot be read.
std::string UniquePath(const std::string& folder, const std::string& base,
                       const std::string& extension, const char* component);

enum class Outcome { Done, Unchanged, BadName, Exists, Failed };

// Gives the item the label (trimmed by the caller; files keep their extension). On Done,
// newPath is the item's new path.
Outcome Rename(const FileInfo& item, const std::string& label, std::string& newPath,
               const char* forbidden, const char* component);

// Copies a file or a whole folder next to itself under a free name; the copy appears whole or
// not at all. The copy's path, or empty on failure.
std::string Copy(const FileInfo& item, const char* component);

// Makes the folder `name` (trimmed by the caller) inside `parent`.
Outcome CreateFolder(const std::string& parent, const std::string& name, const char* component);

// Removes a file or a folder with everything in it, for good. False on failure.
bool RemoveForGood(const std::string& path, const char* component);

}  // namespace itemfolder
