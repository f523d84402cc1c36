/*
 * Turns a view of a call into drawing data without touching a screen. The view is first cut to the
 * call, then becomes one min/max stroke per pixel column or one point per sample, and last the
 * bookmarks that touch it become markers. Nothing is kept between calls, so the same input gives
 * the same shape.
 */
#include "WaveShape.h"

#include <algorithm>

#include "audio/MulDiv.h"

namespace WaveMath {

// Not clamped: samples outside the view give an x below 0 or beyond the width. With start 1000,
// length 2000 and width 500, sample 1500 gives 500 * 500 / 2000 = 125.
int64_t SampleToPixel(int64_t sample, const WaveView& view, int width) {
    if (view.length <= 0)
        return 0;
    return MulDiv(sample - view.start, width, view.length);
}

int64_t PixelToSample(int64_t x, const WaveView& view, int width, int64_t count) {
    if (view.length <= 0 || width <= 0 || count <= 0)
        return 0;
    return std::clamp<int64_t>(view.start + MulDiv(x, view.length, width), 0, count);
}

// Larger values give a larger y. At height 100, -32767 gives 0, 0 gives 50 and 32767 gives 100.
int ValueToY(int value, int height) {
    return (height + value * height / 32767) / 2;
}

bool InBookmark(int64_t sample, const std::vector<Bookmark>& bookmarks) {
    return std::any_of(bookmarks.begin(), bookmarks.end(), [sample](const Bookmark& b) {
        return b.start < b.end && b.start <= sample && sample < b.end;
    });
}

}  // namespace WaveMath

WaveShape BuildWaveShape(const WaveSummary& summary, const std::vector<Bookmark>& bookmarks,
                         const WaveView& requested, int width, int height) {
    WaveShape shape;
    const int64_t count = summary.Count();
    if (count == 0 || width <= 0 || height <= 0)
        return shape;
    WaveView view = requested;
    // The start is cut first because the limit of the length depends on it: of 1000 samples, a
    // request for 500 from 1200 becomes 1 from 999.
    view.start = std::clamp<int64_t>(view.start, 0, count - 1);
    view.length = std::clamp<int64_t>(view.length, 1, count - view.start);
    const auto samples = summary.Samples();

    if (view.length > width) {
        shape.strokes.reserve(static_cast<size_t>(width));
        int64_t from = view.start;
        for (int x = 0; x < width; ++x) {
            // Each column ends where the next begins, so the last one reaches the view's end;
            // neighbouring columns share their boundary sample and join up.
            const int64_t to =
                std::min(view.start + MulDiv(x + 1, view.length, width), view.start + view.length) -
                1;
            // With 1000 samples on 100 pixels, column 0 covers 0..9 and column 1 covers 9..19.
            const SampleSpan span = summary.Range(from, std::max(from, to));
            // The column's last sample alone decides whether the stroke counts as bookmarked.
            shape.strokes.push_back({x, WaveMath::ValueToY(span.min, height),
                                     WaveMath::ValueToY(span.max, height),
                                     WaveMath::InBookmark(std::max(from, to), bookmarks)});
            from = std::max(from, to);
        }
    } else {
        shape.polyline = true;
        shape.points.reserve(static_cast<size_t>(view.length));
        for (int64_t i = view.start; i < view.start + view.length; ++i) {
            shape.points.push_back({static_cast<int>(WaveMath::SampleToPixel(i, view, width)),
                                    WaveMath::ValueToY(samples[i], height),
                                    WaveMath::InBookmark(i, bookmarks)});
        }
    }

    for (const Bookmark& b : bookmarks) {
        // A bookmark that only touches an edge of the view still gets a marker, with x values left
        // unclamped for the drawing code to limit.
        if (b.start >= b.end || b.end < view.start || b.start > view.start + view.length)
            continue;
        shape.markers.push_back({WaveMath::SampleToPixel(b.start, view, width),
                                 WaveMath::SampleToPixel(b.end, view, width), b.name});
    }
    return shape;
}
