/*
 * Encodes 16-bit samples as IMA ADPCM blocks. One Encoder runs through the whole call, so its
 * predictor and step index carry over from block to block. Each block's header records that state
 * before the first code, which lets a decoder start at any block.
 */
#include "tools/zelgen/ImaAdpcmEncoder.h"

#include <algorithm>

#include "codecs/ImaAdpcmTables.h"

namespace {

using ima_adpcm::kIndexTable;
using ima_adpcm::kStepTable;

constexpr size_t kBlockBytes = 256;
// The 252 bytes after the header hold two codes each.
constexpr size_t kBlockSamples = 504;

struct Encoder {
    int predictor = 0;
    int index = 0;

    // One code, updating the state exactly as the decoder will.
    uint8_t Code(int sample) {
        int step = kStepTable[index];
        int diff = sample - predictor;
        uint8_t code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        // Starting from an eighth of the step mirrors the decoder's rounding. With step 16 and
        // difference 20, the code is 5 and delta is 2 + 16 + 4 = 22.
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
};

}  // namespace

std::vector<uint8_t> EncodeImaAdpcm(const std::vector<int16_t>& samples) {
    // Rounds up: 505 samples take two blocks.
    const size_t blocks = (samples.size() + kBlockSamples - 1) / kBlockSamples;
    std::vector<uint8_t> out(blocks * kBlockBytes, 0);
    Encoder state;
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* block = out.data() + b * kBlockBytes;
        const auto predictor = static_cast<uint16_t>(static_cast<int16_t>(state.predictor));
        block[0] = static_cast<uint8_t>(predictor & 0xFF);
        block[1] = static_cast<uint8_t>(predictor >> 8);
        block[2] = static_cast<uint8_t>(state.index);
        for (size_t i = 0; i < kBlockSamples; ++i) {
            const size_t at = b * kBlockSamples + i;
            const uint8_t code = state.Code(at < samples.size() ? samples[at] : 0);
            block[4 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? code : code << 4);
        }
    }
    return out;
}
