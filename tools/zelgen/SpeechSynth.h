#pragma once

#include <cstdint>
#include <vector>

// A signal that looks and sounds roughly like a telephone conversation: two voices taking
// turns in spurts of voiced syllables (a pitched harmonic series shaped by moving formants),
// some with a noise burst in front, pauses with a faint line noise between them, and now and
// then a beep. 16-bit samples at 8000 Hz, the same for the same seed.
std::vector<int16_t> SynthesizeCall(uint64_t seed, uint32_t sampleCount);
