#pragma once

#include <string>

#include "scoring/ZelScoreForm.h"

// The score of a form: points earned over the weights of the answered questions.
namespace zelscore {

// Share of its weight an answered question earns: a Yes earns all of it, a No nothing; grades
// earn a quarter per step. Unanswered questions earn nothing.
float EarnedFraction(const ZelScoreQuestion& question);
float ScorePoints(const ZelScoreForm& form);
// Sum of the weights of the answered questions only, held within the range of an int (the ratio
// and the summary use the whole sum).
int ScoreMaximum(const ZelScoreForm& form);
// Points over maximum as a fraction (1.0 = every point); 0 when the maximum is 0.
float ScoreRatio(const ZelScoreForm& form);
bool IsComplete(const ZelScoreForm& form);
// "Complete. Score: 4.0/6 (66.7%)", "Incomplete. Score: -/- (-%)".
std::string ScoreSummary(const ZelScoreForm& form);

}  // namespace zelscore
