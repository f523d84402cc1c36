#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// G.711 lookup tables, so coding a whole call is one pass with no per-segment branches.
// Expansion: code byte -> 16-bit linear value. Compression: A-law is indexed by the 13-bit
// value (sample >> 3) + 4096, mu-law by the 14-bit value (sample >> 2) + 8192.
namespace g711 {

extern const std::array<int16_t, 256> kALawToLinear;
extern const std::array<int16_t, 256> kMuLawToLinear;
extern const std::array<uint8_t, 8192> kLinearToALaw;
extern const std::array<uint8_t, 16384> kLinearToMuLaw;

inline uint32_t ALawIndex(int16_t sample) {
    return static_cast<uint32_t>((sample >> 3) + 4096);
}
inline uint32_t MuLawIndex(int16_t sample) {
    return static_cast<uint32_t>((sample >> 2) + 8192);
}

}  // namespace g711
