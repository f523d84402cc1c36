#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The compressed payload form of the file-log and score chunks: a 32-bit little-endian length
// of the text, then a zlib stream at the default level.
namespace zelpayload {

std::vector<uint8_t> Compress(const std::string& text);
// False (and an empty text) when the payload is too short, damaged, or does not decompress to
// exactly the stored length.
bool Decompress(const std::vector<uint8_t>& payload, std::string& text);

uint32_t ReadU32(const uint8_t* p);
void WriteU32(uint8_t* p, uint32_t value);
void AppendU32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace zelpayload
