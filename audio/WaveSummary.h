#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Smallest and largest sample of a stretch of audio.
struct SampleSpan {
    int16_t min = 0;
    int16_t max = 0;
};

// The minimum and maximum of every block of samples, computed once per call, so that the
// extremes of any stretch are found from a few blocks instead of every sample; the waveform is
// redrawn from it at each zoom, scroll or resize.
class WaveSummary {
public:
    static constexpr int64_t kBlock = 256;

    WaveSummary() = default;
    // Keeps a view of `samples`; they must outlive the summary and stay unchanged.
    explicit WaveSummary(std::span<const int16_t> samples);

    int64_t Count() const { return static_cast<int64_t>(m_samples.size()); }
    std::span<const int16_t> Samples() const { return m_samples; }

    // Extremes of samples first..last inclusive, clamped to the call; {0, 0} for no samples.
    SampleSpan Range(int64_t first, int64_t last) const;

private:
    std::span<const int16_t> m_samples;
    std::vector<SampleSpan> m_blocks;
};
