/*
 * Lets tests write a score form as a title and a short list of questions.
 */
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "scoring/ZelScoreForm.h"

// Forms written out question by question: {type, weight, answer}.
struct QuestionSpec {
    int type;
    int weight;
    int answer;
};

// Question texts are numbered from 1 in list order, so two forms made from equal lists compare
// equal. Values aren't checked, which lets tests pass answers out of range.
inline std::shared_ptr<ZelScoreForm> MakeForm(const std::string& title,
                                              std::initializer_list<QuestionSpec> questions) {
    auto form = std::make_shared<ZelScoreForm>();
    form->SetTitle(title);
    int n = 0;
    for (const auto& q : questions) {
        form->GetQuestions().push_back(std::make_shared<ZelScoreQuestion>(
            "Question " + std::to_string(++n), q.type, q.weight, q.answer));
    }
    return form;
}
