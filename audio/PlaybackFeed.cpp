/*
 * Builds device buffers from the call's samples, slowing down by repeating stretches and speeding
 * up by skipping them. Each Fill continues from the position the previous one left.
 */
#include "PlaybackFeed.h"

#include <algorithm>

#include "audio/MulDiv.h"

namespace PlaybackFeed {

int Fill(std::span<const int16_t> samples, int64_t rangeEnd, int speed, Position& position,
         std::array<int16_t, kBufferSamples>& out) {
    rangeEnd = std::min<int64_t>(rangeEnd, static_cast<int64_t>(samples.size()));
    if (position.feed < 0 || position.feed >= rangeEnd)
        return 0;
    speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    const int n = static_cast<int>(std::min<int64_t>(kBufferSamples, rangeEnd - position.feed));
    const int16_t* due = samples.data() + position.feed;

    if (speed == kNormalSpeed) {
        std::copy(due, due + n, out.begin());
        position.feed += n;
    } else if (speed < kNormalSpeed) {
        // At least one new sample per buffer, or a one-sample tail would never be passed.
        const int k = std::max<int>(1, static_cast<int>(MulDiv(n, speed, 100)));
        // At 75 % a full buffer has n = 512 and k = 384: samples 0 to 383 go out, then 128 to 255
        // again, and the feed moves 384. As k is at least half of n, the second copy stays within
        // the n samples due.
        std::copy(due, due + k, out.begin());
        std::copy(due + (n - k), due + 2 * (n - k), out.begin() + k);
        if (k < n)
            out[k] = static_cast<int16_t>(out[k] / 2 + out[k - 1] / 2);
        position.feed += k;
    } else {
        // At 150 % a full buffer plays 512 samples and moves 768, so 256 are skipped. Near the end
        // this can carry the feed past rangeEnd, which the check at the top accepts as done.
        const int64_t k = MulDiv(n, speed, 100);
        std::copy(due, due + n, out.begin());
        out[0] = static_cast<int16_t>(out[0] / 2 + position.lastQueued / 2);
        position.feed += k;
    }
    position.lastQueued = out[n - 1];
    return n;
}

int SpeedFromSliderPosition(int position) {
    // Position 5 gives 50 and 20 gives 200; 25 would be held at 200.
    return std::clamp(position * 10, kMinSpeed, kMaxSpeed);
}

}  // namespace PlaybackFeed
