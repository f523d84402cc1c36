/*
 * Checks how a call's samples become a drawable wave. The first tests pin the arithmetic between
 * samples, pixels and heights, and the next compares range summaries with a plain scan of the same
 * data. The rest feed a summary, bookmarks and a view (start, then length) to BuildWaveShape and
 * inspect the result. That is one stroke a column when samples outnumber pixels, and a polyline
 * when they are fewer. Expected heights are taken from ValueToY, so the shape tests rely on the
 * arithmetic tests holding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "audio/WaveShape.h"
#include "audio/WaveSummary.h"

namespace {

// The view starts at sample 0, so x is sample * width / count: 3 * 10 / 7 = 4.29 gives 4. A count
// of 0 must give 0 instead of dividing by it.
struct MapCase {
    int64_t sample;
    int64_t count;
    int width;
    int64_t x;
};

TEST(WaveMathTest, SamplesMapToPixelsByProportionRounded) {
    const MapCase cases[] = {
        {0, 8000, 400, 0},  {8000, 8000, 400, 400}, {4000, 8000, 400, 200},
        {19, 8000, 400, 1},  // 0.95 rounds up
        {10, 8000, 400, 1},  // a half rounds away from zero
        {9, 8000, 400, 0},  {3, 7, 10, 4},          {5, 0, 400, 0},
    };
    for (const MapCase& c : cases) {
        EXPECT_EQ(WaveMath::SampleToPixel(c.sample, {0, c.count}, c.width), c.x)
            << c.sample << " of " << c.count << " over " << c.width;
    }
}

// The way back from pixel to sample: 3 * 7 / 10 = 2.1 gives 2, while x 450 of 400 would be sample
// 9000 and is held at 8000.
struct PixelCase {
    int64_t x;
    int64_t count;
    int width;
    int64_t sample;
};

TEST(WaveMathTest, PixelsMapToSamplesClampedToTheCall) {
    const PixelCase cases[] =
        {
            {0, 8000, 400, 0},  {200, 8000, 400, 4000}, {400, 8000, 400, 8000},
            {-5, 8000, 400, 0}, {450, 8000, 400, 8000}, {3, 7, 10, 2},
            {100, 0, 400, 0},  // no samples: everything maps to 0
            {100, 8000, 0, 0},
        };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(WaveMath::PixelToSample(c.x, {0, c.count}, c.width, c.count), c.sample)
            << "x " << c.x << " of " << c.width << ", " << c.count << " samples";
    }
    // A zoomed view maps across its own stretch only.
    EXPECT_EQ(WaveMath::PixelToSample(100, {1000, 400}, 400, 8000), 1100);
    // Pixels count from the view's start: (1100 - 1000) * 400 / 400 = 100.
    EXPECT_EQ(WaveMath::SampleToPixel(1100, {1000, 400}, 400), 100);
}

// Larger values lie further down, so positive peaks reach the full height and negative ones reach
// 0. The lowest 16-bit value, one below -32767, must not go above the top edge.
TEST(WaveMathTest, ValuesSpanTheHeightAroundTheMiddle) {
    EXPECT_EQ(WaveMath::ValueToY(0, 100), 50);
    EXPECT_EQ(WaveMath::ValueToY(32767, 100), 100);
    EXPECT_EQ(WaveMath::ValueToY(-32767, 100), 0);
    EXPECT_EQ(WaveMath::ValueToY(-32768, 100), 0);
}

TEST(WaveSummaryTest, RangesGiveTheExtremesOfEverySampleInThem) {
    // A fixed seed keeps a failure repeatable.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> samples(5000);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(value(random));
    const WaveSummary summary(samples);
    std::uniform_int_distribution<int64_t> at(0, 4999);
    // Both ends of a range are inclusive. The fixed ranges start or stop at multiples of 256 and
    // right beside them, and 4864 is 19 * 256, which leaves a short tail of 136 samples.
    std::vector<std::pair<int64_t, int64_t>> ranges = {
        {0, 4999}, {0, 0}, {255, 256}, {256, 511}, {255, 512}, {4864, 4999}, {17, 3000}};
    for (int i = 0; i < 200; ++i) {
        const int64_t a = at(random), b = at(random);
        // Range takes its ends in order, so the two random positions are sorted first.
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto& [first, last] : ranges) {
        const auto [lo, hi] =
            std::minmax_element(samples.begin() + first, samples.begin() + last + 1);
        const SampleSpan span = summary.Range(first, last);
        EXPECT_EQ(span.min, *lo) << first << ".." << last;
        EXPECT_EQ(span.max, *hi) << first << ".." << last;
    }
    // An end past the last sample is cut, leaving samples 4990 to 4999.
    EXPECT_EQ(summary.Range(4990, 100000).max,
              *std::max_element(samples.begin() + 4990, samples.end()));
    const WaveSummary empty;
    EXPECT_EQ(empty.Range(0, 10).min, 0);
}

class WaveShapeTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 200;
};

TEST_F(WaveShapeTest, ColumnsOfALongCallHoldEachSampleIncludingTheLast) {
    std::vector<int16_t> samples(10000, 0);
    // With 100 samples a column, the three peaks fall in columns 0, 50 (samples 5000 to 5099) and
    // 99.
    samples[0] = -32767;
    samples[5050] = 16000;
    samples[9999] = 32767;
    const WaveSummary summary(samples);
    const WaveShape shape = BuildWaveShape(summary, {}, {0, 10000}, kWidth, kHeight);
    ASSERT_FALSE(shape.polyline);
    ASSERT_EQ(shape.strokes.size(), static_cast<size_t>(kWidth));
    EXPECT_EQ(shape.strokes.front().yMin, 0);
    EXPECT_EQ(shape.strokes[50].yMax, WaveMath::ValueToY(16000, kHeight));
    EXPECT_EQ(shape.strokes.back().yMax, kHeight);  // the call's end is drawn
    for (int x = 1; x < kWidth; ++x) {
        EXPECT_EQ(shape.strokes[x].x, x);
        // Silent columns collapse to the middle line, which also shows that a peak does not spill
        // into its neighbours.
        if (x != 50 && x != kWidth - 1) {
            EXPECT_EQ(shape.strokes[x].yMin, kHeight / 2) << x;
            EXPECT_EQ(shape.strokes[x].yMax, kHeight / 2) << x;
        }
    }
}

TEST_F(WaveShapeTest, ACallNarrowerThanTheControlIsAPolylineThroughEachSample) {
    const std::vector<int16_t> samples = {0, 32767, -32767, 0, 100};
    const WaveShape shape = BuildWaveShape(WaveSummary(samples), {}, {0, 5}, kWidth, kHeight);
    ASSERT_TRUE(shape.polyline);
    ASSERT_EQ(shape.points.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Five samples over 100 pixels stand 20 apart: 0, 20, 40, 60 and 80.
        EXPECT_EQ(shape.points[i].x, static_cast<int>(i) * kWidth / 5);
        EXPECT_EQ(shape.points[i].y, WaveMath::ValueToY(samples[i], kHeight));
    }
}

TEST_F(WaveShapeTest, NestedBookmarksKeepTheInnerRegionMarkedUntilTheOuterEnds) {
    const std::vector<int16_t> samples(10000, 1000);
    const std::vector<Bookmark> bookmarks = {{"outer", 1000, 9000}, {"inner", 3000, 5000}};
    const WaveShape shape =
        BuildWaveShape(WaveSummary(samples), bookmarks, {0, 10000}, kWidth, kHeight);
    for (const WaveStroke& stroke : shape.strokes) {
        // Columns 50 to 89 are the critical ones: the inner bookmark has ended there but the outer
        // has not. Column 90, where the outer one ends, is already unmarked.
        const bool inside = stroke.x >= 10 && stroke.x < 90;
        EXPECT_EQ(stroke.marked, inside) << "column " << stroke.x;
    }
    ASSERT_EQ(shape.markers.size(), 2u);
    EXPECT_EQ(shape.markers[0].startX, 10);
    EXPECT_EQ(shape.markers[0].endX, 90);
    EXPECT_EQ(shape.markers[1].startX, 30);
    EXPECT_EQ(shape.markers[1].name, "inner");
}

TEST_F(WaveShapeTest, EmptyBookmarksAndNoSamplesDrawNothing) {
    const std::vector<int16_t> samples(1000, 0);
    // A bookmark whose end is not after its start gives neither a marker nor marked columns.
    const WaveShape shape =
        BuildWaveShape(WaveSummary(samples), {{"empty", 500, 500}, {"reversed", 700, 600}},
                       {0, 1000}, kWidth, kHeight);
    EXPECT_TRUE(shape.markers.empty());
    EXPECT_TRUE(std::none_of(shape.strokes.begin(), shape.strokes.end(),
                             [](const WaveStroke& s) { return s.marked; }));

    const WaveShape none = BuildWaveShape(WaveSummary(), {}, {0, 0}, kWidth, kHeight);
    EXPECT_TRUE(none.strokes.empty());
    EXPECT_TRUE(none.points.empty());
}

TEST_F(WaveShapeTest, AZoomedViewDrawsOnlyItsStretch) {
    std::vector<int16_t> samples(10000, 0);
    samples[2000] = 32767;  // outside the view
    samples[4500] = -32767;
    // The view covers samples 4000 to 4999, ten a column, so sample 4500 is in column 50.
    const WaveShape shape = BuildWaveShape(WaveSummary(samples), {}, {4000, 1000}, kWidth, kHeight);
    ASSERT_EQ(shape.strokes.size(), static_cast<size_t>(kWidth));
    for (const WaveStroke& stroke : shape.strokes) {
        EXPECT_LE(stroke.yMax, kHeight / 2) << stroke.x;
        // Compares two conditions: column 50 must touch the top, and the other columns must not.
        EXPECT_EQ(stroke.yMin == 0, stroke.x == 50) << stroke.x;
    }
}

}  // namespace
