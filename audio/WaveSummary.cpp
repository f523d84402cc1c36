/*
 * Finds the extremes of a stretch by combining block results computed once with single samples at
 * the ragged ends. Block i covers the samples from i * kBlock on, and both the constructor and the
 * query rely on that.
 */
#include "WaveSummary.h"

#include <algorithm>

WaveSummary::WaveSummary(std::span<const int16_t> samples) : m_samples(samples) {
    const int64_t count = Count();
    // Rounded up for a short last block: 600 samples make 3 blocks, the last of 88.
    m_blocks.reserve(static_cast<size_t>((count + kBlock - 1) / kBlock));
    for (int64_t begin = 0; begin < count; begin += kBlock) {
        const int16_t* sample = m_samples.data() + begin;
        const int64_t n = std::min(count - begin, kBlock);
        // Plain value reductions, which the compiler turns into vector instructions.
        int16_t lo = sample[0];
        int16_t hi = sample[0];
        for (int64_t i = 1; i < n; ++i) {
            lo = std::min(lo, sample[i]);
            hi = std::max(hi, sample[i]);
        }
        m_blocks.push_back({lo, hi});
    }
}

SampleSpan WaveSummary::Range(int64_t first, int64_t last) const {
    const int64_t count = Count();
    first = std::max<int64_t>(first, 0);
    last = std::min(last, count - 1);
    if (count == 0 || first > last)
        return {};
    // Seeded with a real sample, since zeros would widen a stretch that lies wholly above or below
    // 0.
    SampleSpan result{m_samples[first], m_samples[first]};
    auto take = [&result](int16_t value) {
        result.min = std::min(result.min, value);
        result.max = std::max(result.max, value);
    };
    int64_t at = first;
    // Loose samples up to the first whole block, whole blocks, loose samples after the last.
    while (at <= last && at % kBlock != 0)
        take(m_samples[at++]);
    // Range(200, 1000) reads 200..255 singly, then blocks 1 and 2, then 768..1000 singly.
    while (at + kBlock - 1 <= last) {
        const SampleSpan& block = m_blocks[at / kBlock];
        take(block.min);
        take(block.max);
        at += kBlock;
    }
    while (at <= last)
        take(m_samples[at++]);
    return result;
}
