/*
 * Binds the general item folder functions to score forms, so that callers need not repeat the log
 * component, the form extension or the forbidden characters. The wrappers hold no state and hand
 * back the results unchanged.
 */
#pragma once

#include <string>
#include <vector>

#include "core/ItemFolder.h"
#include "scoring/ZelScoreFormFile.h"

// The score forms folder tree on disk: the item folder work with ".Form" files and the score
// forms' log lines.
namespace scoreforms {

using itemfolder::FileInfo;
using itemfolder::FileInfoPtr;
using itemfolder::IsValidName;
using itemfolder::kFolderForbidden;
using itemfolder::kLabelForbidden;
using itemfolder::NameTaken;
using itemfolder::Outcome;

// Each wrapper below passes this name on, so that the shared code can tell whose items it works
// on.
inline constexpr const char* kComponent = "Score Forms";

inline std::vector<FileInfoPtr> ListFolder(const std::string& folder) {
    return itemfolder::ListFolder(folder, zelscore::kFormExtension, kComponent);
}
inline std::string UniquePath(const std::string& folder, const std::string& base,
                              const std::string& extension) {
    return itemfolder::UniquePath(folder, base, extension, kComponent);
}
// Folders and forms are held to the same set, kLabelForbidden; kFolderForbidden is not used here.
inline Outcome Rename(const FileInfo& item, const std::string& label, std::string& newPath) {
    return itemfolder::Rename(item, label, newPath, kLabelForbidden, kComponent);
}
inline std::string Copy(const FileInfo& item) {
    return itemfolder::Copy(item, kComponent);
}
inline Outcome CreateFolder(const std::string& parent, const std::string& name) {
    return itemfolder::CreateFolder(parent, name, kComponent);
}
inline bool RemoveForGood(const std::string& path) {
    return itemfolder::RemoveForGood(path, kComponent);
}

}  // namespace scoreforms
