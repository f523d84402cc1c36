#pragma once

#include <array>
#include <cstdint>
#include <string>

// The fixed parts of a generation-4 recording: the 48-byte encryption prefix (present only in
// encrypted files) and the 1440-byte header image. Field offsets are those of the file layout.
class CQmRecordFileHdr {
public:
    static constexpr uint32_t kPrefixSize = 48;
    static constexpr uint32_t kHeaderSize = 1440;
    static constexpr uint32_t kPrefixKind = 5;

    enum Offset : uint32_t {
        kHeaderFormat = 0,
        kHeaderLength = 4,
        kAudioFormat = 8,
        kImportant = 12,
        kCallerId = 16,  // 128
        kComment = 144,  // 1024
        kStartTime = 1168,
        kDuration = 1172,
        kIncomplete = 1176,
        kTerminalId = 1180,  // 128
        kCallType = 1308,
        kSystem = 1312,  // 120
        kRingTime = 1432,
    };

    void Clear() {
        prefix.fill(0);
        header.fill(0);
    }

    uint32_t U32(uint32_t offset) const;
    // Text up to its terminator, never beyond the field.
    std::string Text(uint32_t offset, uint32_t size) const;

    // Header length rule: format 1 is always 1176 long; formats 2 to 4 use the stored length
    // but never less than the full header. Throws ZelFile::Exception for any other format.
    static uint32_t FixHeaderLength(uint32_t format, uint32_t storedLength);

    std::array<uint8_t, kPrefixSize> prefix{};
    std::array<uint8_t, kHeaderSize> header{};
};
