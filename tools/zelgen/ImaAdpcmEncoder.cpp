#include "tools/zelgen/ImaAdpcmEncoder.h"

#include <algorithm>

namespace {

constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr size_t kBlockBytes = 256;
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
