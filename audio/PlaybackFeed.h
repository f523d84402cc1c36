#pragma once

#include <array>
#include <cstdint>
#include <span>

// How the player turns the call into device buffers, at any speed from half to double.
namespace PlaybackFeed {

inline constexpr int kBufferSamples = 512;
inline constexpr int kMinSpeed = 50;
inline constexpr int kMaxSpeed = 200;
inline constexpr int kNormalSpeed = 100;

struct Position {
    int64_t feed = 0;        // next sample to queue
    int16_t lastQueued = 0;  // last sample of the previous buffer
};

// Fills `out` with the next buffer of the range ending (exclusively) at rangeEnd and moves the
// position on. Returns the number of samples in the buffer, 0 when the range is done.
// Below normal speed a buffer replays part of its samples (spliced, the seam averaged) and
// advances less; above it a buffer skips samples after it (its first sample averaged with the
// previous buffer's last).
int Fill(std::span<const int16_t> samples, int64_t rangeEnd, int speed, Position& position,
         std::array<int16_t, kBufferSamples>& out);

// Speed in percent from a slider position in tenths of normal speed (5..20).
int SpeedFromSliderPosition(int position);

}  // namespace PlaybackFeed
