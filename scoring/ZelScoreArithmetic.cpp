#include "scoring/ZelScoreArithmetic.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "core/StringTable.h"

namespace zelscore {
namespace {

constexpr int kTextComplete = 334;
constexpr int kTextIncomplete = 114;
constexpr int kTextSummary = 335;

// The texts by number, with their own words until the program's table holds them.
std::string Text(int id, const char* fallback) {
    return HasString(id) ? LoadString(id) : std::string(fallback);
}

std::string Format(const char* format, auto... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

float EarnedFraction(const ZelScoreQuestion& question) {
    const int answer = question.GetAnswer();
    if (answer < 0)
        return 0.0f;
    if (question.GetType() == ZelScoreQuestion::kGraded) {
        // Answers are stored as read; one beyond the top grade earns the top grade, so a
        // damaged page never scores above its maximum.
        return std::min(answer, ZelScoreQuestion::kGradeCount - 1) * 0.25f;
    }
    return answer == ZelScoreQuestion::kYes ? 1.0f : 0.0f;
}

float ScorePoints(const ZelScoreForm& form) {
    float points = 0.0f;
    for (const auto& question : form.GetQuestions()) {
        if (question->IsAnswered())
            points += EarnedFraction(*question) * static_cast<float>(question->GetWeight());
    }
    return points;
}

namespace {

// Weights come from files: their sum may pass the range of an int, and is kept whole here.
int64_t ExactMaximum(const ZelScoreForm& form) {
    int64_t maximum = 0;
    for (const auto& question : form.GetQuestions()) {
        if (question->IsAnswered())
            maximum += question->GetWeight();
    }
    return maximum;
}

}  // namespace

int ScoreMaximum(const ZelScoreForm& form) {
    return static_cast<int>(std::clamp<int64_t>(ExactMaximum(form), INT_MIN, INT_MAX));
}

float ScoreRatio(const ZelScoreForm& form) {
    const int64_t maximum = ExactMaximum(form);
    return maximum == 0 ? 0.0f : ScorePoints(form) / static_cast<float>(maximum);
}

bool IsComplete(const ZelScoreForm& form) {
    const auto& questions = form.GetQuestions();
    return std::all_of(questions.begin(), questions.end(),
                       [](const auto& question) { return question->IsAnswered(); });
}

std::string ScoreSummary(const ZelScoreForm& form) {
    const std::string state =
        IsComplete(form) ? Text(kTextComplete, "Complete") : Text(kTextIncomplete, "Incomplete");
    const int64_t maximum = ExactMaximum(form);
    std::string score = "-/- (-%)";
    if (maximum != 0) {
        const float points = ScorePoints(form);
        score = Format("%.1f/%lld (%.1f%%)", static_cast<double>(points),
                       static_cast<long long>(maximum),
                       static_cast<double>(points * 100.0f / static_cast<float>(maximum)));
    }
    const std::string summary = Text(kTextSummary, "%s. Score: %s");
    return Format(summary.c_str(), state.c_str(), score.c_str());
}

}  // namespace zelscore
