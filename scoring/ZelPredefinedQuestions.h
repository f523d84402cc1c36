#pragma once

#include <string>
#include <vector>

#include "scoring/ZelScoreQuestion.h"

// The ready-made questions offered by the question editor. They live in an ordinary form file
// of which only the "Questions" list counts.
namespace zelscore {

// The file's questions in file order; a missing or unreadable file gives none.
std::vector<ZelScoreQuestionPtr> LoadPredefinedQuestions(const std::string& path);

// Appends a copy of the question (no duplicate check) and saves the file, keeping whatever else
// it holds. False when the file could not be saved.
bool AddPredefinedQuestion(const std::string& path, const ZelScoreQuestion& question);

}  // namespace zelscore
