#include "scoring/ZelScoreFormXml.h"

#include "core/QmLogger.h"
#include "core/TreeNumber.h"

namespace zelscore {
namespace {

// A form is read alike from a property tree and from score pages as read (a header view):
// these give the two the same few questions.
struct TreeNode {
    const Tree& tree;

    std::string Text(const char* name) const { return tree.get<std::string>(name, ""); }
    template <typename T>
    T Number(const char* name, T fallback) const {
        return tree_number::Get<T>(tree, name, fallback);
    }
    // Calls f for each child of the node at `path` whose name is exactly `key`; false when there
    // is no such node.
    template <typename F>
    bool ForEachChild(const char* path, const char* key, F f) const {
        const auto parent = tree.get_child_optional(path);
        if (!parent)
            return false;
        for (const auto& [name, child] : *parent)
            if (name == key)
                f(TreeNode{child});
        return true;
    }
};

struct ViewNode {
    const ZelHeaderView& view;
    uint32_t node;

    std::string Text(const char* name) const {
        const uint32_t found = view.Find(name, node);
        return found == ZelHeaderView::kNone ? std::string() : view.Data(found);
    }
    template <typename T>
    T Number(const char* name, T fallback) const {
        return view.Number<T>(name, fallback, node);
    }
    template <typename F>
    bool ForEachChild(const char* path, const char* key, F f) const {
        const uint32_t parent = view.Find(path, node);
        if (parent == ZelHeaderView::kNone)
            return false;
        for (uint32_t child = view.FirstChild(parent); child != ZelHeaderView::kNone;
             child = view.NextSibling(child))
            if (view.Key(child) == key)
                f(ViewNode{view, child});
        return true;
    }
};

template <typename Node>
void ReadQuestionFrom(const Node& node, ZelScoreQuestion& question) {
    question.SetText(node.Text("Question"));
    const int type = node.template Number<int>("Type", ZelScoreQuestion::kYesNo);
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
    form.GetQuestions().clear();
    const bool found = node.ForEachChild("Questions", "Question", [&](const Node& child) {
        auto question = std::make_shared<ZelScoreQuestion>();
        ReadQuestionFrom(child, *question);
        form.GetQuestions().push_back(question);
    });
    if (!found)
        throw ZelScoreForm::Exception("ReadForm - no Questions element");
}

}  // namespace

void ReadForm(const Tree& tree, ZelScoreForm& form) {
    ReadFormFrom(TreeNode{tree}, form);
}

void ReadForm(const ZelHeaderView& view, uint32_t node, ZelScoreForm& form) {
    ReadFormFrom(ViewNode{view, node}, form);
}

void ReadQuestion(const Tree& tree, ZelScoreQuestion& question) {
    ReadQuestionFrom(TreeNode{tree}, question);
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
