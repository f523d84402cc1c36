#include "scoring/ZelScoreFormXml.h"

#include "core/QmLogger.h"
#include "core/TreeNumber.h"

namespace zelscore {

void ReadForm(const Tree& tree, ZelScoreForm& form) {
    form.SetTitle(tree.get<std::string>("Title", ""));
    form.SetScoredBy(tree.get<std::string>("ScoredBy", ""));
    form.SetScoringTime(tree_number::Get<int64_t>(tree, "ScoredDate", 0));
    form.GetQuestions().clear();
    const auto questions = tree.get_child_optional("Questions");
    if (!questions)
        throw ZelScoreForm::Exception("ReadForm - no Questions element");
    for (const auto& [name, child] : *questions) {
        if (name != "Question")
            continue;
        auto question = std::make_shared<ZelScoreQuestion>();
        ReadQuestion(child, *question);
        form.GetQuestions().push_back(question);
    }
}

void ReadQuestion(const Tree& tree, ZelScoreQuestion& question) {
    question.SetText(tree.get<std::string>("Question", ""));
    const int type = tree_number::Get<int>(tree, "Type", ZelScoreQuestion::kYesNo);
    if (type != ZelScoreQuestion::kYesNo && type != ZelScoreQuestion::kGraded)
        MainLog()->Log(
            "NotationForm - ### WARNING ### Answer type out of range, fixed to "
            "'Yes/No'.\n");
    question.SetType(type);
    question.SetWeight(tree_number::Get<int>(tree, "Weight", 1));
    question.SetAnswer(tree_number::Get<int>(tree, "Answer", ZelScoreQuestion::kUnanswered));
}

void WriteForm(Tree& tree, const ZelScoreForm& form) {
    tree.put("Title", form.GetTitle());
    tree.put("ScoredBy", form.GetScoredBy());
    tree.put("ScoredDate", form.GetScoringTime());
    Tree& questions = tree.put_child("Questions", Tree());
    for (const auto& question : form.GetQuestions()) {
        Tree& child = questions.add_child("Question", Tree());
        WriteQuestion(child, *question);
    }
}

void WriteQuestion(Tree& tree, const ZelScoreQuestion& question) {
    tree.put("Question", question.GetText());
    tree.put("Type", question.GetType());
    tree.put("Weight", question.GetWeight());
    if (question.IsAnswered())
        tree.put("Answer", question.GetAnswer());
    else
        tree.erase("Answer");
}

}  // namespace zelscore
