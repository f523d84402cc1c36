/*
 * Pins down how PlaybackFeed::Fill turns a position in a call into the next buffer of 512 samples.
 * Fill returns the count it wrote and moves the caller's Position on by that count scaled with the
 * speed, so repeated calls with one Position walk through the range. Slower speeds repeat samples
 * inside a buffer, faster ones drop samples between buffers.
 */
#include <gtest/gtest.h>

#include "audio/PlaybackFeed.h"
#include "tests/audio/AudioFixtures.h"

namespace {

using Buffer = std::array<int16_t, PlaybackFeed::kBufferSamples>;

// Halving before adding keeps the sum within 16 bits, but cuts each half towards zero: 3 and 5
// give 1 + 2 = 3, not 4. Fill is expected to round its splices in the same way.
int16_t Average(int16_t a, int16_t b) {
    return static_cast<int16_t>(a / 2 + b / 2);
}

TEST(PlaybackFeedTest, NormalSpeedCopiesTheDueSamples) {
    const auto samples = audio_fixture::Ramp(2000);
    PlaybackFeed::Position position{100, 0};
    Buffer out{};
    ASSERT_EQ(PlaybackFeed::Fill(samples, 2000, 100, position, out), 512);
    EXPECT_EQ(position.feed, 612);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), samples.begin() + 100));
}

// The advance is 512 × speed / 100, rounded to the nearest: 90 gives 460.8, so 461.
struct SlowCase {
    int speed;
    int advance;  // k
};

TEST(PlaybackFeedTest, BelowNormalSpeedReplaysTheMiddleAndAveragesTheSplice) {
    const auto samples = audio_fixture::Ramp(4000);
    for (const SlowCase c : {SlowCase{50, 256}, SlowCase{75, 384}, SlowCase{90, 461}}) {
        PlaybackFeed::Position position{1000, 0};
        Buffer out{};
        ASSERT_EQ(PlaybackFeed::Fill(samples, 4000, c.speed, position, out), 512) << c.speed;
        EXPECT_EQ(position.feed, 1000 + c.advance) << c.speed;
        const int k = c.advance;
        // At 75, k is 384: the buffer holds due[0] to due[383], the average of due[128] and
        // due[383], then due[129] to due[255].
        const int16_t* due = samples.data() + 1000;
        for (int i = 0; i < k; ++i)
            ASSERT_EQ(out[i], due[i]) << c.speed << " at " << i;
        EXPECT_EQ(out[k], Average(due[512 - k], due[k - 1])) << c.speed;
        for (int i = k + 1; i < 512; ++i)
            ASSERT_EQ(out[i], due[512 - k + (i - k)]) << c.speed << " at " << i;
    }
}

TEST(PlaybackFeedTest, AboveNormalSpeedSkipsAfterTheBufferAndSmoothsItsStart) {
    const auto samples = audio_fixture::Ramp(8000);
    PlaybackFeed::Position position{0, 1234};
    Buffer out{};
    ASSERT_EQ(PlaybackFeed::Fill(samples, 8000, 200, position, out), 512);
    EXPECT_EQ(position.feed, 1024);
    EXPECT_EQ(out[0], Average(samples[0], 1234));
    EXPECT_TRUE(std::equal(out.begin() + 1, out.end(), samples.begin() + 1));
    EXPECT_EQ(position.lastQueued, samples[511]);

    ASSERT_EQ(PlaybackFeed::Fill(samples, 8000, 200, position, out), 512);
    // 512 samples are heard and the next 512 dropped, so the second buffer starts at 1024 and is
    // smoothed against samples[511].
    EXPECT_EQ(position.feed, 2048);
    EXPECT_EQ(out[0], Average(samples[1024], samples[511]));
    EXPECT_EQ(out[1], samples[1025]);
}

TEST(PlaybackFeedTest, TheLastBufferOfARangeIsShort) {
    const auto samples = audio_fixture::Ramp(1000);
    PlaybackFeed::Position position{0, 0};
    Buffer out{};
    EXPECT_EQ(PlaybackFeed::Fill(samples, 1000, 100, position, out), 512);
    EXPECT_EQ(PlaybackFeed::Fill(samples, 1000, 100, position, out), 488);
    EXPECT_EQ(out[487], samples[999]);
    EXPECT_EQ(position.feed, 1000);
    EXPECT_EQ(PlaybackFeed::Fill(samples, 1000, 100, position, out), 0);

    // A range end past the call stops at the call's end.
    PlaybackFeed::Position past{900, 0};
    EXPECT_EQ(PlaybackFeed::Fill(samples, 5000, 100, past, out), 100);
    // Short buffers scale their advance the same way, rounded: 5 × 150 / 100 = 7.5 -> 8.
    PlaybackFeed::Position fast{995, 0};
    EXPECT_EQ(PlaybackFeed::Fill(samples, 1000, 150, fast, out), 5);
    EXPECT_EQ(fast.feed, 1003);
}

TEST(PlaybackFeedTest, ASingleSampleTailStillMovesOnWhenSlowedDown) {
    const auto samples = audio_fixture::Ramp(513);
    PlaybackFeed::Position position{512, 0};
    Buffer out{};
    // Half of one sample is 0.5, which must round up to 1: an advance of 0 would leave the feed at
    // 512 for good.
    ASSERT_EQ(PlaybackFeed::Fill(samples, 513, 50, position, out), 1);
    EXPECT_EQ(out[0], samples[512]);
    EXPECT_EQ(position.feed, 513);
}

TEST(PlaybackFeedTest, SliderPositionsAreTenthsOfNormalSpeedWithinHalfToDouble) {
    // 4 and 21 lie outside the range and are held to its ends.
    const std::pair<int, int> cases[] = {{5, 50},   {10, 100}, {13, 130},
                                         {20, 200}, {4, 50},   {21, 200}};
    for (const auto& [position, speed] : cases)
        EXPECT_EQ(PlaybackFeed::SpeedFromSliderPosition(position), speed) << position;
}

}  // namespace
