/*
 * Checks the player's time and speed texts, with positions given as sample counts at 8000 a
 * second.
 */
#include <gtest/gtest.h>

#include "audio/PlayerTime.h"

namespace {

TEST(PlayerTimeTest, PositionsShowMinutesBelowAnHourAndHoursFromIt) {
    // Tenths are cut, not rounded: 7999 samples are 0.9999 seconds and show as 00.9.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00.0"},
        {799, "00:00.0"},
        {7999, "00:00.9"},
        {8000 * 61 + 4000, "01:01.5"},
        {8000LL * 3599 + 7999, "59:59.9"},
        {8000LL * 3600, "1:00:00.0"},
        {8000LL * 3661 + 800, "1:01:01.1"},
        {8000LL * 36000, "10:00:00.0"},
    };
    for (const auto& [samples, text] : cases)
        EXPECT_EQ(FormatPlayerTime(samples), text) << samples;
}

TEST(PlayerTimeTest, TheTimeTextIsPositionSlashLength) {
    EXPECT_EQ(FormatPlayerTimeText(8000, 8000LL * 3600), "00:01.0 / 1:00:00.0");
    EXPECT_EQ(FormatPlaybackSpeed(150), "Playback speed: 150%");
}

}  // namespace
