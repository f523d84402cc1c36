/*
 * Checks the points, maximum, ratio and summary text worked out for a whole score form. One table
 * runs forms through all four functions, so that the numbers and the text are held to the same
 * case; a second test walks through the grades one by one.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ScoreTestSupport.h"
#include "scoring/ZelScoreArithmetic.h"

namespace {

using namespace zelscore;
constexpr int Y = ZelScoreQuestion::kYesNo;
constexpr int G = ZelScoreQuestion::kGraded;
constexpr int NA = ZelScoreQuestion::kUnanswered;

TEST(ScoreArithmetic, FormsScoreAsTheirAnsweredQuestions) {
    struct Case {
        const char* what;
        std::shared_ptr<ZelScoreForm> form;
        float points;
        int maximum;
        float ratio;
        const char* summary;
    };
    // In the first case Yes earns its full weight 2, grade 2 earns 4 x 2/4 = 2, and the unanswered
    // question counts neither in the points nor in the maximum: 4 of 6. A form is complete when no
    // question is unanswered, so one without questions is complete too. A maximum of 0 gives ratio
    // 0 and dashes in place of numbers.
    const Case cases[] = {
        {"mixed, one unanswered", MakeForm("", {{Y, 2, 0}, {G, 4, 2}, {Y, 3, NA}}), 4.0f, 6,
         4.0f / 6.0f, "Incomplete. Score: 4.0/6 (66.7%)"},
        {"every question answered", MakeForm("", {{Y, 1, 0}, {Y, 1, 1}, {G, 2, 4}}), 3.0f, 4, 0.75f,
         "Complete. Score: 3.0/4 (75.0%)"},
        {"nothing answered", MakeForm("", {{Y, 1, NA}, {G, 5, NA}}), 0.0f, 0, 0.0f,
         "Incomplete. Score: -/- (-%)"},
        {"no questions", MakeForm("", {}), 0.0f, 0, 0.0f, "Complete. Score: -/- (-%)"},
        {"weight 0 answered Yes", MakeForm("", {{Y, 0, 0}, {G, 3, NA}}), 0.0f, 0, 0.0f,
         "Incomplete. Score: -/- (-%)"},
        {"all weights 0, all answered", MakeForm("", {{Y, 0, 0}, {G, 0, 3}}), 0.0f, 0, 0.0f,
         "Complete. Score: -/- (-%)"},
        {"No earns nothing but counts", MakeForm("", {{Y, 5, 1}}), 0.0f, 5, 0.0f,
         "Complete. Score: 0.0/5 (0.0%)"},
        // Out-of-range answers from a damaged file: a Yes/No answer other than Yes earns
        // nothing, a grade above the top earns the top grade only.
        {"Yes/No answer 3", MakeForm("", {{Y, 2, 3}}), 0.0f, 2, 0.0f,
         "Complete. Score: 0.0/2 (0.0%)"},
        {"grade 9", MakeForm("", {{G, 4, 9}}), 4.0f, 4, 1.0f, "Complete. Score: 4.0/4 (100.0%)"},
        // Weights whose sum passes the range of an int: the score stays right, the maximum
        // stops at the largest int.
        {"weights past int", MakeForm("", {{Y, INT_MAX, 0}, {Y, INT_MAX, 1}}), 2147483648.0f,
         INT_MAX, 0.5f, "Complete. Score: 2147483648.0/4294967294 (50.0%)"},
    };
    for (const auto& c : cases) {
        // A float can't hold 2147483647, so the largest case expects the nearest value,
        // 2147483648.
        EXPECT_FLOAT_EQ(ScorePoints(*c.form), c.points) << c.what;
        EXPECT_EQ(ScoreMaximum(*c.form), c.maximum) << c.what;
        EXPECT_NEAR(ScoreRatio(*c.form), c.ratio, 1e-6) << c.what;
        EXPECT_EQ(ScoreSummary(*c.form), c.summary) << c.what;
    }
}

// With weight 4 a quarter is one point, so the points equal the grade, from 0 up to the full 4.
// The maximum stays 4 whichever grade is given.
TEST(ScoreArithmetic, EachGradeEarnsAQuarterOfTheWeight) {
    for (int grade = 0; grade < ZelScoreQuestion::kGradeCount; ++grade) {
        const auto form = MakeForm("", {{G, 4, grade}});
        EXPECT_FLOAT_EQ(ScorePoints(*form), static_cast<float>(grade)) << grade;
        EXPECT_EQ(ScoreMaximum(*form), 4) << grade;
    }
}

}  // namespace
