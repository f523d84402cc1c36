/*
 * Codes mu-law audio by table lookup, one byte per sample, with no state between calls. The four
 * conversions process the smaller of the two counts and write that number back to both, so a short
 * output buffer just leaves input for the next call.
 */
#include "codecs/CodecMuLaw.h"

#include <algorithm>
#include <cmath>

#include "codecs/G711Tables.h"

bool CodecMuLaw::Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                        int16_t* samples) {
    const uint32_t n = std::min(byteCount, sampleCount);
    for (uint32_t i = 0; i < n; ++i)
        samples[i] = g711::kMuLawToLinear[bytes[i]];
    byteCount = sampleCount = n;
    return true;
}

bool CodecMuLaw::Encode(uint32_t& sampleCount, const int16_t* samples, uint32_t& byteCount,
                        uint8_t* bytes) {
    const uint32_t n = std::min(sampleCount, byteCount);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] = g711::kLinearToMuLaw[g711::MuLawIndex(samples[i])];
    sampleCount = byteCount = n;
    return true;
}

bool CodecMuLaw::DecodeFloat(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                             float* samples) {
    // The largest table magnitude is 32124, so the loudest codes give exactly 1 and -1.
    const uint32_t n = std::min(byteCount, sampleCount);
    for (uint32_t i = 0; i < n; ++i)
        samples[i] = g711::kMuLawToLinear[bytes[i]] / 32124.0f;
    byteCount = sampleCount = n;
    return true;
}

bool CodecMuLaw::EncodeFloat(uint32_t& sampleCount, const float* samples, uint32_t& byteCount,
                             uint8_t* bytes) {
    const uint32_t n = std::min(sampleCount, byteCount);
    for (uint32_t i = 0; i < n; ++i) {
        // A NaN sample codes as silence instead of indexing outside the table.
        double index = std::floor(static_cast<double>(samples[i]) * 8192 + 0.5) + 8192;
        // Written as a negation so that NaN, which fails the >= test, comes in here too; 8192 is
        // the entry for zero.
        if (!(index >= 0.0))
            index = std::isnan(index) ? 8192 : 0.0;
        // 1.0 gives 16384, one past the table, and is cut to its last entry; 0.5 gives 12288.
        if (index > 16383)
            index = 16383;
        bytes[i] = g711::kLinearToMuLaw[static_cast<uint32_t>(index)];
    }
    sampleCount = byteCount = n;
    return true;
}
