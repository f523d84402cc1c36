#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// RIFF/WAVE files of a call's samples (16-bit, 8000 Hz, mono) in one of three codings, chosen by
// format tag: 1 (16-bit PCM), 17 (IMA ADPCM, 256-byte blocks of 505 samples) and 49 (GSM 06.10,
// 65-byte blocks of 320 samples). A "fmt " chunk and a "data" chunk are all the file holds; a
// last block that the call does not fill is filled up with silence.

inline constexpr uint32_t kWavFormatPcm = 1;

// The header of a file whose data holds `dataSize` bytes: 44 bytes for PCM, 48 for the others.
// Empty for any other tag.
std::string WavHeader(uint32_t formatTag, uint32_t dataSize);

// The data chunk's contents. False for any other tag, when the coding yields no data (IMA ADPCM
// of no samples) or when the data would not fit a WAV file. Throws std::bad_alloc.
bool EncodeWavData(const int16_t* samples, size_t count, uint32_t formatTag,
                   std::vector<uint8_t>& data);

// Writes a file of coded data as EncodeWavData gives it, replacing one at `path` as WriteWav does.
bool WriteWavData(uint32_t formatTag, const std::vector<uint8_t>& data, const std::string& path);

// Writes the whole file. A file already at `path` is replaced only once the new one is complete,
// so a failure leaves it as it was. False when the file cannot be written, when the coding
// yields no data, or for any other tag. No samples with tag 49 (or 1) give a file with empty
// data.
bool WriteWav(const int16_t* samples, size_t count, uint32_t formatTag, const std::string& path);
