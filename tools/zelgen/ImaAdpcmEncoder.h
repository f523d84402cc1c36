#pragma once

#include <cstdint>
#include <vector>

// IMA ADPCM in the recordings' block form: 256-byte blocks of a 4-byte header (predictor,
// step index, zero) and 504 four-bit codes, low nibble first. The last block is filled up with
// silence. Recordings never re-encode this coding, so only the generator needs it.
std::vector<uint8_t> EncodeImaAdpcm(const std::vector<int16_t>& samples);
