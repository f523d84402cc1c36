/*
 * Converts bytes to text and back by moving bits through 5-bit groups, lowest bits first in both
 * directions. The decode table is built at compile time from the same alphabet the encoder
 * indexes, so the two cannot drift apart.
 */
#include "Base32.h"

#include <array>

namespace {

// Character code to 5-bit value; -1 for anything outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (size_t i = 0; i < kBase32Alphabet.size(); ++i) {
        const char c = kBase32Alphabet[i];
        table[static_cast<uint8_t>(c)] = static_cast<int8_t>(i);
        if (c >= 'A' && c <= 'Z')
            table[static_cast<uint8_t>(c - 'A' + 'a')] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = MakeDecodeTable();

}  // namespace

std::string Base32Encode(std::span<const uint8_t> bytes) {
    std::string text;
    // Rounds up to whole characters: 16 bytes are 128 bits, and (128 + 4) / 5 = 26.
    text.reserve((bytes.size() * 8 + 4) / 5);
    uint32_t buffer = 0;  // pending bits, the oldest in the low end
    int bits = 0;
    for (const uint8_t byte : bytes) {
        buffer |= static_cast<uint32_t>(byte) << bits;
        bits += 8;
        // At most 4 bits remain from the previous byte, so the buffer never holds more than 12.
        while (bits >= 5) {
            text.push_back(kBase32Alphabet[buffer & 0x1F]);
            buffer >>= 5;
            bits -= 5;
        }
    }
    if (bits > 0)
        text.push_back(kBase32Alphabet[buffer & 0x1F]);
    return text;
}

std::string Base32Encode(std::string_view bytes) {
    return Base32Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> Base32Decode(std::string_view text) {
    // Must start at zero because the loop only ORs bits in. 26 characters give (130 + 7) / 8 = 17
    // bytes.
    std::vector<uint8_t> bytes((text.size() * 5 + 7) / 8, 0);
    size_t bitPosition = 0;
    for (const char c : text) {
        const int value = kDecodeTable[static_cast<uint8_t>(c)];
        if (value < 0)
            throw Base32Exception();
        // A group may straddle two bytes; its low bits go to the current byte first.
        const size_t index = bitPosition / 8;
        const int shift = static_cast<int>(bitPosition % 8);
        bytes[index] |= static_cast<uint8_t>(value << shift);
        // With shift 6, two bits fit in this byte and the upper three go to the next.
        if (shift > 3)
            bytes[index + 1] |= static_cast<uint8_t>(value >> (8 - shift));
        bitPosition += 5;
    }
    return bytes;
}
