#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/WaveShape.h"

// One mark of the time ruler under the waveform.
struct RulerTick {
    int x = 0;
    int64_t sample = 0;
    bool labelled = false;
    std::string label;  // "mm:ss" ("h:mm:ss" from an hour on); empty on the small marks
};

// The ruler's marks for the view across `width` pixels: labelled marks at a round number of
// seconds, the smallest such step that keeps them at least `minLabelGap` pixels apart, and
// small marks between them while those stay a few pixels apart. Empty without a view or width.
std::vector<RulerTick> BuildRulerTicks(const WaveView& view, int width, int minLabelGap);

// The seconds between two labelled marks of BuildRulerTicks.
int64_t RulerStepSeconds(const WaveView& view, int width, int minLabelGap);

// A ruler label: "mm:ss" below an hour, "h:mm:ss" from an hour on.
std::string FormatRulerTime(int64_t seconds);
