#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Binary values as text in settings files. The bit stream starts with the least significant bit
// of the first byte and each 5-bit group takes its first bit as its least significant one, so
// the text reads in the same order as the bytes.
inline constexpr std::string_view kBase32Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

class Base32Exception : public std::runtime_error {
public:
    Base32Exception() : std::runtime_error("Not Base32") {}
};

// ceil(8n/5) characters for n bytes; a last partial group is padded with zero bits.
std::string Base32Encode(std::span<const uint8_t> bytes);
std::string Base32Encode(std::string_view bytes);

// Accepts the alphabet in either letter case; any other character throws Base32Exception.
// Yields (5 * characters + 7) / 8 bytes, the last one holding the padding bits.
std::vector<uint8_t> Base32Decode(std::string_view text);
