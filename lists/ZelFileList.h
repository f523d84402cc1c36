#pragma once

#include <string>
#include <vector>

// Saved call lists (".zll"): an XML file naming recordings by full path. Root "ZelFileList"
// with a numeric "version" attribute, one "Files" element, one "File" element per recording
// with the path in its "name" attribute. Names are kept in normal form, ordered ignoring case,
// each once. None of these throw: failures are logged and give false.

inline constexpr const char* kFileListExtension = ".zll";

// Reads the names of a saved list; `names` is emptied first and stays empty on failure.
bool LoadFileList(const std::string& path, std::vector<std::string>& names);

// Writes the names as a saved list. The target is replaced only by a complete file: it is
// either the old list or the new one, never part of one.
bool SaveFileList(const std::vector<std::string>& names, const std::string& path);

// Adds the names to a saved list that exists and can be read.
bool AppendToFileList(const std::vector<std::string>& names, const std::string& path);

// Normalises, orders ignoring case and keeps each name once (as the saved list holds them).
std::vector<std::string> SortedFileNames(std::vector<std::string> names);
