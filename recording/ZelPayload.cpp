/*
 * Turns text into a compressed payload and back, and supplies the little-endian 32-bit helpers
 * that the chunk container and the save journal also use. Compress puts the text length in front
 * of the zlib stream; Decompress judges that length before reserving memory for it and afterwards
 * requires the stream to yield exactly that many bytes. The functions keep no state between calls.
 */
#include "recording/ZelPayload.h"

#include <zlib.h>

namespace zelpayload {

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    WriteU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

std::vector<uint8_t> Compress(const std::string& text) {
    if (text.size() > kMaxTextBytes)
        return {};  // no reader would take it back
    // compressBound gives the worst case, so the buffer is large enough; compress2 then sets
    // `size` to the bytes used, and the resize drops the rest.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<uint8_t> out(4 + size);
    WriteU32(out.data(), static_cast<uint32_t>(text.size()));
    if (compress2(out.data() + 4, &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(4 + size);
    return out;
}

std::string TooLongText(uint64_t bytes) {
    return "the text would be " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(kMaxTextBytes >> 20) + " MiB allowed";
}

bool Decompress(const std::vector<uint8_t>& payload, std::string& text, std::string* why) {
    text.clear();
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Four bytes of length and at least one byte of stream.
    if (payload.size() < 5)
        return fail("the text is damaged (too short)");
    const uint32_t length = ReadU32(payload.data());
    if (length > kMaxTextBytes)
        return fail(TooLongText(length));
    // zlib cannot expand by more than about 1032:1; a larger stored length is damage, and
    // must not make us reserve memory for it.
    if (uint64_t(length) > (uint64_t(payload.size()) - 4) * 1032 + 1024)
        return fail("the text is damaged (its length cannot be right)");
    std::string out(length, '\0');
    uLongf size = length;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, payload.data() + 4,
                   static_cast<uLong>(payload.size() - 4)) != Z_OK ||
        size != length)
        return fail("the text is damaged (it does not decompress)");
    text = std::move(out);
    return true;
}

}  // namespace zelpayload
