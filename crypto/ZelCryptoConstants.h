#pragma once

#include <array>
#include <cstdint>

// The fixed choices that make recordings written here readable by every reader of the format.
// They never change: a different value makes every encrypted recording unreadable.
namespace zelcrypto {

// Case of each digest byte's two hexadecimal digits in a key string (true = upper case). Drawn
// once from std::minstd_rand seeded with 0x5A454C36 (bit 15 of each of the first 16 draws).
constexpr std::array<bool, 16> kKeyStringUpperCase = {true,  true, false, true,  true,  true,
                                                      false, true, true,  false, false, false,
                                                      true,  true, true,  false};

// Substitution of a key character in the generation-4 encryption prefix: a bijection of the
// 7-bit codes onto bytes with the high bit set.
constexpr uint8_t kSubstMultiplier = 37;         // odd, so invertible modulo 128
constexpr uint8_t kSubstMultiplierInverse = 45;  // 37 * 45 = 1 (mod 128)
constexpr uint8_t kSubstOffset = 11;

constexpr uint8_t SubstituteKeyChar(uint8_t c) {
    return static_cast<uint8_t>(0x80 | ((c * kSubstMultiplier + kSubstOffset) & 0x7F));
}

constexpr uint8_t RestoreKeyChar(uint8_t stored) {
    return static_cast<uint8_t>((((stored & 0x7F) - kSubstOffset) * kSubstMultiplierInverse) &
                                0x7F);
}

static_assert(RestoreKeyChar(SubstituteKeyChar('a')) == 'a');
static_assert(RestoreKeyChar(SubstituteKeyChar('F')) == 'F');

// Segment lengths: each segment is encrypted on its own from a zero initialisation vector.
constexpr uint32_t kChunkSegment = 4096;
constexpr uint32_t kLegacySegment = 66560;

// Key types: 0, 1, 2 = AES-128, AES-192, AES-256; -1 = no encryption.
constexpr int32_t kNoKey = -1;
constexpr int32_t kWriteKeyType = 2;

constexpr uint32_t KeyLength(int32_t keyType) {
    return 16 + 8 * static_cast<uint32_t>(keyType);
}

}  // namespace zelcrypto
