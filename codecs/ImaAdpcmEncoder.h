#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The coder's side of IMA ADPCM, for the two block forms in use: both are 256-byte blocks of a
// 4-byte header (predictor, step index, zero) and 504 four-bit codes, low nibble first.
namespace ima_adpcm {

inline constexpr size_t kBlockBytes = 256;
inline constexpr size_t kCodesPerBlock = 504;
// In WAV files the header's predictor is the block's first sample, so a block holds one more.
inline constexpr size_t kWavBlockSamples = kCodesPerBlock + 1;

// The decoder's state, followed code by code.
struct Encoder {
    int predictor = 0;
    int index = 0;

    // The code whose decoding comes nearest to `sample`, with the state moved on exactly as the
    // decoder will move it.
    uint8_t Code(int sample);
};

// The recordings' form: the header holds the state before the block's first code, and the
// block decodes to 504 samples. The last block is filled up with silence.
std::vector<uint8_t> EncodeBlocks(const int16_t* samples, size_t count);

// The WAV form: 505 samples per block, the first carried whole in the header. The last block is
// filled up with silence; no samples give no blocks.
std::vector<uint8_t> EncodeWavBlocks(const int16_t* samples, size_t count);

}  // namespace ima_adpcm
