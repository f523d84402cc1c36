#pragma once

#include <string>
#include <vector>

#include "scoring/ZelScoreForm.h"

class ZelFile;

// The score pages of a recording: chunk "SCR1", a compressed "Score" -> "Forms" -> "Form" XML
// text, one page per form title, in page order. The caller commits the recording.
namespace zelscore {

using ScorePages = std::vector<ZelScoreFormPtr>;

// False, with an empty list, when the recording has no pages chunk or it cannot be read.
bool LoadScorePages(ZelFile& recording, ScorePages& pages);
// Stores the pages as the chunk's new data (not yet written). False when compression fails.
bool SaveScorePages(ZelFile& recording, const ScorePages& pages);
// The non-empty titles of every page. False, with an empty list, on any error.
bool ScoredTitles(ZelFile& recording, std::vector<std::string>& titles);
// The first page with exactly this title; null when there is none.
ZelScoreFormPtr FindScorePage(ZelFile& recording, const std::string& title);
// Replaces the page of this title in place, or appends the form. Pages that cannot be read are
// replaced by the new page alone.
bool PutScorePage(ZelFile& recording, const std::string& title, const ZelScoreFormPtr& form);

}  // namespace zelscore
