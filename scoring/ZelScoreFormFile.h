#pragma once

#include <string>

#include "scoring/ZelScoreForm.h"

// Score form templates on disk: ".Form" settings files in the score forms folder, and the
// predefined questions file offered by the question editor.
namespace zelscore {

inline constexpr const char* kFormExtension = ".Form";
inline constexpr const char* kFormFileFilter =
    "Call Scoring Forms (*.Form)|*.Form|All Files (*.*)|*.*|";

// "<data folder>/Score Forms"; not created here.
std::string GetScoreFormsFolder();
// "<data folder>/Predefined Questions.Form".
std::string GetPredefinedQuestionsPath();

// The file name without folder and extension: the title a template takes for scoring.
std::string FormTitleFromPath(const std::string& path);

enum class TitleFrom { File, Stored };

// Reads a template. With TitleFrom::File (scoring) the title becomes the file's name; the editor
// keeps the stored one. On failure the line is logged, false is returned and form is unchanged.
bool LoadScoreForm(const std::string& path, ZelScoreForm& form, TitleFrom title);
// Writes the form as a new settings file at path. Failures are logged and give false.
bool SaveScoreForm(const std::string& path, const ZelScoreForm& form);

}  // namespace zelscore
