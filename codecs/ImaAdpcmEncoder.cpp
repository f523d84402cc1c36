/*
 * Compresses 16-bit samples to IMA ADPCM blocks in two layouts, carrying one Encoder from block to
 * block. The header is written from the current state before the codes advance it; the reverse
 * order would start the decoder from the wrong point. EncodeBlocks lets the predictor run on,
 * while EncodeWavBlocks stores a block's first sample in the header and codes from the second.
 */
#include "codecs/ImaAdpcmEncoder.h"

#include <algorithm>

#include "codecs/ImaAdpcmTables.h"

namespace ima_adpcm {

namespace {

void PutHeader(uint8_t* block, const Encoder& state) {
    const auto predictor = static_cast<uint16_t>(static_cast<int16_t>(state.predictor));
    block[0] = static_cast<uint8_t>(predictor & 0xFF);
    block[1] = static_cast<uint8_t>(predictor >> 8);
    block[2] = static_cast<uint8_t>(state.index);
    block[3] = 0;
}

// Codes samples [first, first + 504) of the call into the block's code bytes; positions past
// the end are silence.
void PutCodes(uint8_t* block, Encoder& state, const int16_t* samples, size_t count, size_t first) {
    for (size_t i = 0; i < kCodesPerBlock; ++i) {
        const size_t at = first + i;
        const uint8_t code = state.Code(at < count ? samples[at] : 0);
        // Codes are merged by OR, so the block must start out zeroed: codes 3 and 9 give the byte
        // 0x93.
        block[4 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? code : code << 4);
    }
}

}  // namespace

// Repeats the decoder's arithmetic, so predictor holds what the decoder will have, not the sample,
// and errors do not build up. With step 16 and predictor 0, sample 21 gives code 5 and predictor
// 22.
uint8_t Encoder::Code(int sample) {
    int step = kStepTable[index];
    int diff = sample - predictor;
    uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    int delta = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        delta += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
        delta += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 1;
        delta += step;
    }
    predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    index = std::clamp(index + kIndexTable[code & 7], 0, 88);
    return code;
}

std::vector<uint8_t> EncodeBlocks(const int16_t* samples, size_t count) {
    const size_t blocks = (count + kCodesPerBlock - 1) / kCodesPerBlock;
    std::vector<uint8_t> out(blocks * kBlockBytes, 0);
    Encoder state;
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* block = out.data() + b * kBlockBytes;
        PutHeader(block, state);
        PutCodes(block, state, samples, count, b * kCodesPerBlock);
    }
    return out;
}

std::vector<uint8_t> EncodeWavBlocks(const int16_t* samples, size_t count) {
    // Rounding up also keeps the first sample of the last block inside the input; no samples give
    // no blocks.
    const size_t blocks = (count + kWavBlockSamples - 1) / kWavBlockSamples;
    std::vector<uint8_t> out(blocks * kBlockBytes, 0);
    Encoder state;
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* block = out.data() + b * kBlockBytes;
        // The step index carries over from block to block; the predictor starts exact.
        state.predictor = samples[b * kWavBlockSamples];
        PutHeader(block, state);
        PutCodes(block, state, samples, count, b * kWavBlockSamples + 1);
    }
    return out;
}

}  // namespace ima_adpcm
