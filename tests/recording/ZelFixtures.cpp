/*
 * Builds whole recording files in memory as byte strings. A generation-6 file is a signature
 * followed by padded chunks; a generation-4 file is a fixed 1440-byte header, with a 48-byte
 * prefix in front when it is encrypted. KeyString turns a pass phrase into the key text that both
 * Encrypt and V4Prefix use, so the two must be given the same pass phrase and key type to fit
 * together.
 */
#include "ZelFixtures.h"

#include <openssl/evp.h>
#include <stdexcept>

#include "crypto/ZelCryptoConstants.h"

namespace fixture {

// Lowest byte first on any host: 1440 (0x5A0) becomes A0 05 00 00.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Lengths round up to the next multiple: 17 becomes 32, while 0 and 16 stay as they are.
std::string Pad16(std::string bytes) {
    bytes.resize((bytes.size() + 15) / 16 * 16, '\0');
    return bytes;
}

std::string Chunk(const std::string& tag, const std::string& stored, uint32_t size) {
    return tag + U32(size) + Pad16(stored);
}

std::string V6(const std::vector<std::string>& chunks) {
    std::string file = std::string("ZEL6") + U32(0);
    for (const auto& c : chunks)
        file += c;
    return file;
}

std::string HeaderXml(const std::string& attributes, const std::string& comment) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Header " + attributes + "/><Comment>" +
           comment + "</Comment>";
}

// The 32 hex characters themselves are the key bytes, so the letter case that the table sets for
// each pair changes the key.
std::string KeyString(const std::string& passPhrase) {
    unsigned char digest[16];
    unsigned int n = 0;
    EVP_Digest(passPhrase.data(), passPhrase.size(), digest, &n, EVP_md5(), nullptr);
    std::string text;
    for (int i = 0; i < 16; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, zelcrypto::kKeyStringUpperCase[i] ? "%02X" : "%02x", digest[i]);
        text += pair;
    }
    return text;
}

// segment must be a non-zero multiple of 16. Key types 0, 1 and 2 read the first 16, 24 and 32
// bytes of keyString, which must be at least that long.
std::string Encrypt(const std::string& keyString, int keyType, std::string data, uint32_t segment) {
    data = Pad16(data);
    const EVP_CIPHER* cipher = keyType == 0   ? EVP_aes_128_cbc()
                               : keyType == 1 ? EVP_aes_192_cbc()
                                              : EVP_aes_256_cbc();
    for (size_t at = 0; at < data.size(); at += segment) {
        const int len = static_cast<int>(std::min<size_t>(segment, data.size() - at));
        unsigned char iv[16] = {};
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int out = 0;
        EVP_EncryptInit_ex(ctx, cipher, nullptr,
                           reinterpret_cast<const unsigned char*>(keyString.data()), iv);
        // The data is whole blocks already, so the update call writes all of it and no final call
        // is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        auto* p = reinterpret_cast<unsigned char*>(data.data() + at);
        EVP_EncryptUpdate(ctx, p, &out, p, len);
        EVP_CIPHER_CTX_free(ctx);
        if (out != len)
            throw std::runtime_error("fixture encryption failed");
    }
    return data;
}

std::string EncryptedChunk(const std::string& tag, const std::string& plain,
                           const std::string& passPhrase) {
    return Chunk(tag, Encrypt(KeyString(passPhrase), 2, plain, 4096),
                 static_cast<uint32_t>(plain.size()));
}

std::string V4Header::Bytes() const {
    std::string h(1440, '\0');
    // Overwrites in place, so the length stays 1440. Texts are cut one byte short of their field
    // to keep a closing zero: callerId ends at 142 at the latest, and the comment starts at 144.
    auto put = [&](size_t at, const std::string& bytes) { h.replace(at, bytes.size(), bytes); };
    put(0, U32(headerFormat));
    put(4, U32(headerLength));
    put(8, U32(audioFormat));
    put(12, U32(important));
    put(16, callerId.substr(0, 127));
    put(144, comment.substr(0, 1023));
    put(1168, U32(startTime));
    put(1172, U32(duration));
    put(1176, U32(incomplete));
    put(1180, terminalId.substr(0, 127));
    put(1308, U32(callType));
    put(1312, system.substr(0, 119));
    put(1432, U32(ringTime));
    return h;
}

std::string V4Prefix(const std::string& passPhrase, int keyType) {
    std::string prefix = U32(5) + U32(static_cast<uint32_t>(keyType));
    const std::string key = KeyString(passPhrase).substr(0, 16 + 8 * keyType);
    for (char c : key)
        prefix += static_cast<char>(zelcrypto::SubstituteKeyChar(uint8_t(c)));
    prefix.resize(48, '\0');
    return prefix;
}

}  // namespace fixture
