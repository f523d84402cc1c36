#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/WaveSummary.h"
#include "recording/Bookmark.h"

// The samples laid across the control's width: the whole call, or a zoomed part of it.
struct WaveView {
    int64_t start = 0;
    int64_t length = 0;
};

// Conversions between samples and pixels, by proportion to the width.
namespace WaveMath {
// x of a sample; 0 for an empty view.
int64_t SampleToPixel(int64_t sample, const WaveView& view, int width);
// Sample under a mouse x, clamped to 0..count; 0 for an empty view or no width.
int64_t PixelToSample(int64_t x, const WaveView& view, int width, int64_t count);
// y of a sample value: full scale spans the height, 0 sits in the middle.
int ValueToY(int value, int height);
// Whether the sample lies inside any bookmark (start <= sample < end).
bool InBookmark(int64_t sample, const std::vector<Bookmark>& bookmarks);
}  // namespace WaveMath

// One column of a waveform wider than the control: a vertical stroke from the smallest to the
// largest sample of the column, joined to the end of the previous one.
struct WaveStroke {
    int x = 0;
    int yMin = 0;
    int yMax = 0;
    bool marked = false;  // inside a bookmark
};

// One sample of a waveform no wider than the control, drawn as a polyline.
struct WavePoint {
    int x = 0;
    int y = 0;
    bool marked = false;
};

// A bookmark's brackets and name.
struct WaveMarker {
    int64_t startX = 0;
    int64_t endX = 0;
    std::string name;
};

// What the waveform picture is made of, computed without a screen.
struct WaveShape {
    bool polyline = false;
    std::vector<WaveStroke> strokes;
    std::vector<WavePoint> points;
    std::vector<WaveMarker> markers;
};

WaveShape BuildWaveShape(const WaveSummary& summary, const std::vector<Bookmark>& bookmarks,
                         const WaveView& view, int width, int height);
