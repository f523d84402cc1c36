/*
 * Turns sample counts and the speed into the texts the player shows.
 */
#include "PlayerTime.h"

#include <cstdio>

namespace {
constexpr int64_t kRate = 8000;
}

std::string FormatPlayerTime(int64_t samples) {
    if (samples < 0)
        samples = 0;
    const int64_t seconds = samples / kRate;
    // A tenth is 800 samples and is cut off, not rounded: 28799999 samples show as "59:59.9", and
    // one more gives "1:00:00.0".
    const int tenths = static_cast<int>((samples % kRate) / (kRate / 10));
    char text[48];
    if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%02d:%02d.%01d", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds % 60), tenths);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d:%02d.%01d", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), tenths);
    }
    return text;
}

std::string FormatPlayerTimeText(int64_t position, int64_t length) {
    // Each part picks its own form, so a long call can read "05:00.0 / 1:10:00.0".
    return FormatPlayerTime(position) + " / " + FormatPlayerTime(length);
}

std::string FormatPlaybackSpeed(int percent) {
    char text[48];
    std::snprintf(text, sizeof text, "Playback speed: %d%%", percent);
    return text;
}
