#pragma once

#include <string>
#include <vector>

// The order of the folder tree: folder paths compared component by component, so that a folder
// comes directly before everything below it.
namespace folder_order {

// Components are compared ignoring letter case; two that differ only in case are told apart
// exactly, so that the folders below each stay together. A prefix sorts first.
bool Less(const std::string& a, const std::string& b);

// Sorts the paths stably in that order and drops repeats of the same folder. Folder names on
// this system differ by letter case, so only equal paths are repeats.
std::vector<std::string> Arrange(std::vector<std::string> paths);

}  // namespace folder_order
