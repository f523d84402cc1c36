#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Recording files built byte by byte from the format's layout, independent of our writer.
namespace fixture {

std::string U32(uint32_t value);
std::string Pad16(std::string bytes);

// One chunk: tag, plain size, stored payload padded with zeros to a multiple of 16. For an
// encrypted chunk pass the ciphertext as `stored` and the plain size as `size`.
std::string Chunk(const std::string& tag, const std::string& stored, uint32_t size);
inline std::string Chunk(const std::string& tag, const std::string& payload) {
    return Chunk(tag, payload, static_cast<uint32_t>(payload.size()));
}
std::string V6(const std::vector<std::string>& chunks);

std::string HeaderXml(const std::string& attributes, const std::string& comment = "");

// AES-CBC from a zero IV per segment, straight from OpenSSL; data is first zero-padded to 16.
std::string Encrypt(const std::string& keyString, int keyType, std::string data, uint32_t segment);
std::string KeyString(const std::string& passPhrase);
std::string EncryptedChunk(const std::string& tag, const std::string& plain,
                           const std::string& passPhrase);

// A 1440-byte generation-4 header image.
struct V4Header {
    uint32_t headerFormat = 3, headerLength = 1440, audioFormat = 7, important = 0;
    std::string callerId, comment;
    uint32_t startTime = 0, duration = 0, incomplete = 0;
    std::string terminalId;
    uint32_t callType = 0;
    std::string system;
    uint32_t ringTime = 0;
    std::string Bytes() const;
};
// The 48-byte prefix of an encrypted generation-4 file holding the pass phrase's key.
std::string V4Prefix(const std::string& passPhrase, int keyType);

}  // namespace fixture
