#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The compressed payload form of the file-log and score chunks: a 32-bit little-endian length
// of the text, then a zlib stream at the default level.
namespace zelpayload {

// The most text a payload holds (a file log, a recording's score pages): far beyond any real
// one, and small enough that a damaged or hostile recording cannot make a reader take gigabytes.
constexpr uint32_t kMaxTextBytes = 16u << 20;

// The most a stored payload of at most kMaxTextBytes of text takes (zlib's bound for it, plus
// the length): a larger chunk is not worth loading to find it damaged.
constexpr uint64_t kMaxStoredBytes = kMaxTextBytes + (kMaxTextBytes >> 12) + (kMaxTextBytes >> 14) +
                                     (kMaxTextBytes >> 25) + 13 + 6 + 4;

// Empty when the text is longer than kMaxTextBytes or cannot be compressed.
std::vector<uint8_t> Compress(const std::string& text);
// False (and an empty text) when the payload is too short, damaged, does not decompress to
// exactly the stored length, or would expand past kMaxTextBytes; `why` then says which.
bool Decompress(const std::vector<uint8_t>& payload, std::string& text, std::string* why = nullptr);
// "the text would be 300000000 bytes, more than the 16 MiB allowed"
std::string TooLongText(uint64_t bytes);

uint32_t ReadU32(const uint8_t* p);
void WriteU32(uint8_t* p, uint32_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace zelpayload
