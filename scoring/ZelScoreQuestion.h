#pragma once

#include <memory>
#include <string>

// One question of a score form. Questions are shared between a form and the control that shows
// it, so they are always owned through shared pointers.
class ZelScoreQuestion : public std::enable_shared_from_this<ZelScoreQuestion> {
public:
    enum Type { kYesNo = 0, kGraded = 1 };
    enum Answer { kUnanswered = -1, kYes = 0, kNo = 1 };
    static constexpr int kGradeCount = 5;  // graded answers are 0 to 4, lowest first

    ZelScoreQuestion() = default;
    ZelScoreQuestion(std::string text, int type, int weight, int answer = kUnanswered)
        : m_text(std::move(text)), m_weight(weight), m_answer(answer) {
        SetType(type);
    }
    virtual ~ZelScoreQuestion() = default;

    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

    int GetType() const { return m_type; }
    // Only the two known types are kept: anything else is a Yes/No question.
    void SetType(int type) { m_type = type == kGraded ? kGraded : kYesNo; }

    int GetWeight() const { return m_weight; }
    void SetWeight(int weight) { m_weight = weight; }

    int GetAnswer() const { return m_answer; }
    void SetAnswer(int answer) { m_answer = answer; }
    bool IsAnswered() const { return m_answer >= 0; }

private:
    std::string m_text;
    int m_type = kYesNo;
    int m_weight = 1;
    int m_answer = kUnanswered;
};

using ZelScoreQuestionPtr = std::shared_ptr<ZelScoreQuestion>;
