#pragma once

#include <cstdint>
#include <string>

// Positions as the player shows them, from sample counts at 8000 per second: "mm:ss.t" below
// one hour, "h:mm:ss.t" from one hour on.
std::string FormatPlayerTime(int64_t samples);
// "<position> / <length>".
std::string FormatPlayerTimeText(int64_t position, int64_t length);
// "Playback speed: <percent>%".
std::string FormatPlaybackSpeed(int percent);
