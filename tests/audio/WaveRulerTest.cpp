/*
 * Checks the marks of a time ruler against worked tables: the seconds between labels, the pixels
 * the marks fall on and the text they carry. A view is a start and a length in samples, 8000 to
 * the second, so the expected pixels follow from view, width and smallest gap. A helper reduces
 * the marks to the labelled ones, while the full list serves the checks on the small marks between
 * them.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "audio/WaveRuler.h"

namespace {

constexpr int64_t kRate = 8000;

// Keeps only the two parts the tables spell out, so a failed comparison shows position and text
// without the sample number.
struct Label {
    int x;
    std::string text;
    bool operator==(const Label&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Label.
void PrintTo(const Label& label, std::ostream* out) {
    *out << "{" << label.x << ", \"" << label.text << "\"}";
}

std::vector<Label> Labels(const std::vector<RulerTick>& ticks) {
    std::vector<Label> labels;
    for (const RulerTick& tick : ticks)
        if (tick.labelled)
            labels.push_back({tick.x, tick.label});
    return labels;
}

// The labelled marks for a known stretch and width: the step grows with what the width must
// hold, so that labels never crowd, and they stand at whole multiples of it.
TEST(WaveRuler, LabelsStandAtRoundTimesSpacedToTheZoomAndWidth) {
    // Two hours on 800 pixels is 9 seconds a pixel, so a gap of 60 pixels needs 540 seconds and
    // the step becomes 600. An hour on 10 pixels needs 360 * 60 = 21600 seconds; the step becomes
    // 28800, and only the label at zero falls inside the view.
    const struct {
        const char* what;
        WaveView view;
        int width;
        int gap;
        int64_t step;
        std::vector<Label> labels;  // empty: see `count`
        size_t count;
        int smallMarksPerStep;
    } cases[] = {
        {"ten seconds on 1000 pixels",
         {0, 10 * kRate},
         1000,
         60,
         1,
         {{0, "00:00"},
          {100, "00:01"},
          {200, "00:02"},
          {300, "00:03"},
          {400, "00:04"},
          {500, "00:05"},
          {600, "00:06"},
          {700, "00:07"},
          {800, "00:08"},
          {900, "00:09"},
          {1000, "00:10"}},
         11,
         5},
        {"ten minutes on 600 pixels: a label a minute",
         {0, 600 * kRate},
         600,
         60,
         60,
         {{0, "00:00"},
          {60, "01:00"},
          {120, "02:00"},
          {180, "03:00"},
          {240, "04:00"},
          {300, "05:00"},
          {360, "06:00"},
          {420, "07:00"},
          {480, "08:00"},
          {540, "09:00"},
          {600, "10:00"}},
         11,
         4},
        {"a zoomed stretch from 12.5 s: labels at the whole seconds inside it",
         {12 * kRate + kRate / 2, 5 * kRate},
         500,
         60,
         1,
         {{50, "00:13"}, {150, "00:14"}, {250, "00:15"}, {350, "00:16"}, {450, "00:17"}},
         5,
         5},
        {"two hours on 800 pixels: every ten minutes, hours shown",
         {0, 7200 * kRate},
         800,
         60,
         600,
         {},
         13,
         5},
        {"an hour squeezed into 10 pixels: a step longer than the list of round ones",
         {0, 3600 * kRate},
         10,
         60,
         28800,
         {{0, "00:00"}},
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RulerStepSeconds(c.view, c.width, c.gap), c.step);
        const std::vector<RulerTick> ticks = BuildRulerTicks(c.view, c.width, c.gap);
        const std::vector<Label> labels = Labels(ticks);
        ASSERT_EQ(labels.size(), c.count);
        if (!c.labels.empty()) {
            EXPECT_EQ(labels, c.labels);
        }
        for (size_t i = 1; i < labels.size(); ++i)
            EXPECT_GE(labels[i].x - labels[i - 1].x, c.gap);
        // Every mark lies on the width; small marks divide each step evenly.
        for (const RulerTick& tick : ticks) {
            EXPECT_GE(tick.x, 0);
            // The width itself is allowed: a view that ends on a whole step has its last label
            // there, as 10 s has at x 1000.
            EXPECT_LE(tick.x, c.width);
        }
        // In the first case neighbouring marks lie 1600 samples apart, and 1600 * 5 makes the one
        // second step of 8000. A row with one mark per step has nothing to divide.
        if (ticks.size() > 1 && c.smallMarksPerStep > 1) {
            const int64_t markSamples = ticks[1].sample - ticks[0].sample;
            EXPECT_EQ(markSamples * c.smallMarksPerStep, c.step * kRate);
        }
    }
    const std::vector<Label> hours = Labels(BuildRulerTicks({0, 7200 * kRate}, 800, 60));
    ASSERT_EQ(hours.size(), 13u);
    // Labels stand 600 seconds apart, so index 5 is 3000 s and index 6 is 3600 s, where the hour
    // form begins.
    EXPECT_EQ(hours[5].text, "50:00");
    EXPECT_EQ(hours[6].text, "1:00:00");
    EXPECT_EQ(hours[12], (Label{800, "2:00:00"}));
}

TEST(WaveRuler, NothingWithoutAViewOrAWidthAndNoSmallMarksThatRunTogether) {
    EXPECT_TRUE(BuildRulerTicks({0, 0}, 500, 60).empty());
    EXPECT_TRUE(BuildRulerTicks({0, 8000}, 0, 60).empty());
    // An empty view yields a step of zero, so a caller must not divide by the result unchecked.
    EXPECT_EQ(RulerStepSeconds({0, 0}, 500, 60), 0);
    // Ten seconds on 100 pixels with labels 10 pixels apart: fifths of a second would be 2
    // pixels apart, so only the labelled marks are drawn.
    const std::vector<RulerTick> sparse = BuildRulerTicks({0, 10 * kRate}, 100, 10);
    ASSERT_EQ(sparse.size(), 11u);
    for (const RulerTick& tick : sparse)
        EXPECT_TRUE(tick.labelled) << tick.x;
}

TEST(WaveRuler, FormatsMinutesAndSecondsAndHoursFromAnHourOn) {
    // 36125 is 10 * 3600 + 2 * 60 + 5. Hours get no leading zero, and a negative time shows as
    // zero.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00"},      {59, "00:59"},       {61, "01:01"}, {3599, "59:59"},
        {3600, "1:00:00"}, {36125, "10:02:05"}, {-5, "00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatRulerTime(seconds), text) << seconds;
}

}  // namespace
