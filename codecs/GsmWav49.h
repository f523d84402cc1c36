#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// GSM 06.10 full rate in the form WAV files hold it (format tag 49): 65-byte blocks of two
// frames, 320 samples, in libgsm's WAV49 packing. Recordings hold the plain 33-byte frames
// instead (CodecGSM610).
namespace gsm_wav49 {

inline constexpr size_t kBlockBytes = 65;
inline constexpr size_t kBlockSamples = 320;

// Whole blocks, the last one filled up with silence; no samples give no blocks. Throws
// std::bad_alloc when libgsm cannot make its state.
std::vector<uint8_t> Encode(const int16_t* samples, size_t count);

}  // namespace gsm_wav49
