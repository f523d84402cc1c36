/*
 * Decodes 256-byte IMA ADPCM blocks into 16-bit or float samples. PlanBlocks settles how many
 * whole blocks fit, then DecodeBlock expands them one at a time through State. A block's header
 * supplies predictor and step index, so no state passes between blocks and decoding may start at
 * any block boundary.
 */
#include "codecs/CodecIntelADPCM.h"

#include <algorithm>

#include "codecs/ImaAdpcmTables.h"

namespace {

using ima_adpcm::kIndexTable;
using ima_adpcm::kStepTable;

struct State {
    int predictor;
    int index;

    int16_t Next(int nibble) {
        // Read before index moves on, because the nibble applies to the old step. With a step of
        // 16, nibble 5 adds 2+16+4 = 22 and nibble 13 subtracts 22.
        const int step = kStepTable[index];
        int diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        predictor += (nibble & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble & 7], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

// Whole blocks that fit both the input and the output; false when not even one block of output
// fits.
bool PlanBlocks(uint32_t& byteCount, uint32_t& sampleCount) {
    constexpr uint32_t B = CodecIntelADPCM::kBlockBytes;
    constexpr uint32_t S = CodecIntelADPCM::kBlockSamples;
    if (sampleCount < S)
        return false;
    // 600 bytes and room for 2000 samples give min(2, 3) = 2 blocks: 512 bytes in, 1008 samples
    // out.
    const uint32_t blocks = std::min(byteCount / B, sampleCount / S);
    sampleCount = blocks * S;
    byteCount = blocks * B;
    return true;
}

}  // namespace

// The low nibble comes first; 252 code bytes give 504 samples. The predictor is signed and
// little-endian, and a header index above 88 is cut to 88 so that the table lookup stays in range.
void CodecIntelADPCM::DecodeBlock(const uint8_t* block, int16_t* samples) {
    // The header's own predictor is a starting point, not an output sample.
    State state{static_cast<int16_t>(block[0] | (block[1] << 8)), std::min<int>(block[2], 88)};
    const uint8_t* data = block + 4;
    for (uint32_t i = 0; i < kBlockBytes - 4; ++i) {
        *samples++ = state.Next(data[i] & 0x0F);
        *samples++ = state.Next(data[i] >> 4);
    }
}

bool CodecIntelADPCM::Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                             int16_t* samples) {
    // Works on copies so that a false return leaves the caller's counts unchanged.
    uint32_t inBytes = byteCount, outSamples = sampleCount;
    if (!PlanBlocks(inBytes, outSamples))
        return false;
    for (uint32_t b = 0; b < inBytes / kBlockBytes; ++b)
        DecodeBlock(bytes + b * kBlockBytes, samples + b * kBlockSamples);
    byteCount = inBytes;
    sampleCount = outSamples;
    return true;
}

bool CodecIntelADPCM::DecodeFloat(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                                  float* samples) {
    uint32_t inBytes = byteCount, outSamples = sampleCount;
    if (!PlanBlocks(inBytes, outSamples))
        return false;
    int16_t block[kBlockSamples];
    for (uint32_t b = 0; b < inBytes / kBlockBytes; ++b) {
        DecodeBlock(bytes + b * kBlockBytes, block);
        for (uint32_t i = 0; i < kBlockSamples; ++i)
            samples[b * kBlockSamples + i] = block[i] / kFloatScale;
    }
    byteCount = inBytes;
    sampleCount = outSamples;
    return true;
}
