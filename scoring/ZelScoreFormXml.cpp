/*
 * Moves score forms between the ZelScoreForm model and named values. Reading is written once, as
 * templates over a node type, so a settings tree and a view of parsed pages go through the same
 * steps and defaults. Writing goes to a tree, and what it leaves out is restored by those defaults
 * on reading.
 */
#include "scoring/ZelScoreFormXml.h"

#include "core/QmLogger.h"
#include "recording/ZelHeaderNode.h"

namespace zelscore {
namespace {

template <typename Node>
void ReadQuestionFrom(const Node& node, ZelScoreQuestion& question) {
    question.SetText(node.Text("Question"));
    const int type = node.template Number<int>("Type", ZelScoreQuestion::kYesNo);
    // SetType corrects the value by itself, so this test serves the log: a stored 7 is logged here
    // and kept as kYesNo.
    if (type != ZelScoreQuestion::kYesNo && type != ZelScoreQuestion::kGraded)
        MainLog()->Log(
            "NotationForm - ### WARNING ### Answer type out of range, fixed to "
            "'Yes/No'.\n");
    question.SetType(type);
    question.SetWeight(node.template Number<int>("Weight", 1));
    question.SetAnswer(node.template Number<int>("Answer", ZelScoreQuestion::kUnanswered));
}

template <typename Node>
void ReadFormFrom(const Node& node, ZelScoreForm& form) {
    form.SetTitle(node.Text("Title"));
    form.SetScoredBy(node.Text("ScoredBy"));
    form.SetScoringTime(node.template Number<int64_t>("ScoredDate", 0));
    // Cleared before the search, so a reused form neither gains doubled questions nor keeps its
    // old ones when the element is absent.
    form.GetQuestions().clear();
    const bool found =
        node.ForEachChild("Questions", [&](const std::string& key, const auto& child) {
            if (key != "Question")
                return;
            auto question = std::make_shared<ZelScoreQuestion>();
            ReadQuestionFrom(child, *question);
            form.GetQuestions().push_back(question);
        });
    if (!found)
        throw ZelScoreForm::Exception("ReadForm - no Questions element");
}

}  // namespace

void ReadForm(const Tree& tree, ZelScoreForm& form) {
    ReadFormFrom(zelheader::TreeNode{tree}, form);
}

void ReadForm(const ZelHeaderView& view, uint32_t node, ZelScoreForm& form) {
    ReadFormFrom(zelheader::ViewNode{view, node}, form);
}

void ReadQuestion(const Tree& tree, ZelScoreQuestion& question) {
    ReadQuestionFrom(zelheader::TreeNode{tree}, question);
}

void WriteForm(Tree& tree, const ZelScoreForm& form) {
    tree.put("Title", form.GetTitle());
    tree.put("ScoredBy", form.GetScoredBy());
    tree.put("ScoredDate", form.GetScoringTime());
    Tree& questions = tree.put_child("Questions", Tree());
    for (const auto& question : form.GetQuestions()) {
        // add_child allows repeated keys; put_child would replace the previous question.
        Tree& child = questions.add_child("Question", Tree());
        WriteQuestion(child, *question);
    }
}

void WriteQuestion(Tree& tree, const ZelScoreQuestion& question) {
    tree.put("Question", question.GetText());
    tree.put("Type", question.GetType());
    tree.put("Weight", question.GetWeight());
    // A missing answer reads back as kUnanswered. The erase matters when the tree was filled
    // before and still holds an old answer.
    if (question.IsAnswered())
        tree.put("Answer", question.GetAnswer());
    else
        tree.erase("Answer");
}

}  // namespace zelscore
