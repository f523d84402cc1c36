#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scoring/ZelScoreForm.h"

// Values the calls index derives from recordings.
namespace calls_index {

// "title,percentage;" for every score page in order; percentages as "%.*g" at precision 9.
std::string ScoreText(const std::vector<ZelScoreFormPtr>& pages);
// The page's score as a percentage of its answered questions' weights.
float ScorePercentage(const ZelScoreForm& page);
// The 32-bit hash of the pass phrase that opened an encrypted recording.
uint32_t PassHash(const std::string& passPhrase);
// Folder paths in display order: a folder directly before its subfolders.
void SortFolderPaths(std::vector<std::string>& paths);

}  // namespace calls_index
