#pragma once

#include <boost/property_tree/ptree.hpp>

#include "core/CaseInsensitiveTree.h"
#include "recording/ZelHeaderView.h"
#include "scoring/ZelScoreForm.h"

// The XML form of a score form, shared by ".Form" files (elements at the top of the file) and
// the score pages of a recording (one "Form" element per page). Element names ignore case, as
// everywhere in settings files, except the "Question" children, which must match exactly.
namespace zelscore {

using Tree = CaseInsensitiveTree;

// Throws ZelScoreForm::Exception when there is no "Questions" element; the form then holds
// whatever was read before.
void ReadForm(const Tree& tree, ZelScoreForm& form);
// The same from the node of a form in pages as read.
void ReadForm(const ZelHeaderView& view, uint32_t node, ZelScoreForm& form);
void ReadQuestion(const Tree& tree, ZelScoreQuestion& question);

void WriteForm(Tree& tree, const ZelScoreForm& form);
void WriteQuestion(Tree& tree, const ZelScoreQuestion& question);

}  // namespace zelscore
