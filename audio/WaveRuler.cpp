/*
 * Lays out the marks of a time ruler for a stretch of samples. A label step is picked from a table
 * of round times by the pixels it spans, and marks go at multiples of it counted from the start of
 * the call, so labels keep round times as the view scrolls. Both public entry points that need a
 * step share ChooseStep and so agree on it.
 */
#include "audio/WaveRuler.h"

#include <cstdio>
#include <iterator>

#include "audio/MulDiv.h"

namespace {

constexpr int64_t kRate = 8000;  // samples per second
constexpr int kMinMarkGap = 4;   // pixels between small marks

// Round steps between labels, each with the small marks it is divided into.
struct Step {
    int64_t seconds;
    int divisions;
};
constexpr Step kSteps[] = {{1, 5},   {2, 4},   {5, 5},   {10, 5},  {15, 3},   {30, 3},   {60, 4},
                           {120, 4}, {300, 5}, {600, 5}, {900, 3}, {1800, 3}, {3600, 4}, {7200, 4}};

// Pixels that `samples` span in the view.
int64_t Span(int64_t samples, const WaveView& view, int width) {
    return MulDiv(samples, width, view.length);
}

Step ChooseStep(const WaveView& view, int width, int minLabelGap) {
    // The table rises, so the first step that fits is the smallest. For 480000 samples (60 s) over
    // 600 pixels and a gap of 60, 5 s spans 50 pixels and 10 s spans 100, so 10 s is taken.
    for (const Step& step : kSteps)
        if (Span(step.seconds * kRate, view, width) >= minLabelGap)
            return step;
    // Longer than any call is likely to be: whole hours, doubled until the labels fit.
    Step step = kSteps[std::size(kSteps) - 1];
    // Ends because both callers turn away an empty view or width; a width of 0 would span 0 pixels
    // however long the step.
    while (Span(step.seconds * kRate, view, width) < minLabelGap)
        step.seconds *= 2;
    return step;
}

}  // namespace

std::string FormatRulerTime(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60),
                      static_cast<int>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                      static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

int64_t RulerStepSeconds(const WaveView& view, int width, int minLabelGap) {
    if (view.length <= 0 || width <= 0)
        return 0;
    return ChooseStep(view, width, minLabelGap).seconds;
}

std::vector<RulerTick> BuildRulerTicks(const WaveView& view, int width, int minLabelGap) {
    std::vector<RulerTick> ticks;
    if (view.length <= 0 || width <= 0 || view.start < 0)
        return ticks;
    const Step step = ChooseStep(view, width, minLabelGap);
    const int64_t labelSamples = step.seconds * kRate;
    int64_t markSamples = labelSamples / step.divisions;
    if (Span(markSamples, view, width) < kMinMarkGap)
        markSamples = labelSamples;  // small marks would run together
    const int64_t end = view.start + view.length;
    // Rounds the view's start up to a mark: 20000 with marks every 16000 gives 35999 / 16000 = 2,
    // so 32000.
    for (int64_t sample = (view.start + markSamples - 1) / markSamples * markSamples; sample <= end;
         sample += markSamples) {
        RulerTick tick;
        tick.sample = sample;
        tick.x = static_cast<int>(WaveMath::SampleToPixel(sample, view, width));
        tick.labelled = sample % labelSamples == 0;
        if (tick.labelled)
            tick.label = FormatRulerTime(sample / kRate);
        ticks.push_back(std::move(tick));
    }
    return ticks;
}
