/*
 * Derives a 32-character key string from a pass phrase and runs AES-CBC in place over whole
 * 16-byte blocks through OpenSSL. The chunk payload methods make the key string, then walk the
 * data segment by segment; each segment passes through Encrypt or Decrypt, which take the lock,
 * and on to Run. The segment and payload methods hold no lock themselves, because m_lock is not
 * recursive and the methods they call take it.
 */
#include "crypto/CQmAESCipher.h"

#include <openssl/evp.h>
#include <algorithm>
#include <memory>

#include "crypto/ZelCryptoConstants.h"

namespace {

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const EVP_CIPHER* CipherFor(int32_t keyType) {
    switch (keyType) {
        case 0:
            return EVP_aes_128_cbc();
        case 1:
            return EVP_aes_192_cbc();
        case 2:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

}  // namespace

std::string CQmAESCipher::KeyString(const std::string& passPhrase) {
    std::lock_guard lock(m_lock);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!EVP_Digest(passPhrase.data(), passPhrase.size(), digest, &digestLength, EVP_md5(),
                    nullptr) ||
        digestLength != 16)
        throw Exception("KeyString - MD5 error");
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = 0; i < 16; ++i) {
        // Case is chosen per digest byte, not per digit: 0xAB gives "AB" at index 0 and "ab" at
        // index 2. It matters because the characters themselves become the key bytes.
        const char* digits = zelcrypto::kKeyStringUpperCase[i] ? upper : lower;
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0F];
    }
    return text;
}

size_t CQmAESCipher::Run(bool encrypt, const std::string& keyString, int32_t keyType, uint8_t* data,
                         size_t length) {
    const EVP_CIPHER* cipher = CipherFor(keyType);
    if (!cipher)
        throw Exception("AES - unsupported key type");
    // A tail shorter than a block is left as it is: length 37 processes 32 bytes and leaves 5.
    const size_t whole = length - length % 16;
    if (whole == 0)
        return 0;
    // The key is the key string's first characters; a shorter string is extended with zeros.
    unsigned char key[32] = {};
    std::copy_n(keyString.begin(), std::min<size_t>(keyString.size(), 32), key);
    const unsigned char iv[16] = {};
    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    int produced = 0;
    // With padding off the output is exactly as long as the input, which working in place
    // requires.
    if (!ctx || !EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) ||
        !EVP_CIPHER_CTX_set_padding(ctx.get(), 0))
        throw Exception("AES - cipher error");
    // OpenSSL takes an int length, so large data goes in steps of at most 2^30 bytes, a multiple
    // of 16. The context carries the chaining from step to step.
    for (size_t done = 0; done < whole;) {
        const int step = static_cast<int>(std::min<size_t>(whole - done, 1 << 30));
        if (!EVP_CipherUpdate(ctx.get(), data + done, &produced, data + done, step) ||
            produced != step)
            throw Exception("AES - cipher error");
        done += static_cast<size_t>(step);
    }
    return whole;
}

void CQmAESCipher::Encrypt(const std::string& keyString, int32_t keyType, uint8_t* data,
                           size_t length) {
    std::lock_guard lock(m_lock);
    // Must come before Run, where CipherFor has no cipher for -1 and the call would throw.
    if (keyType == zelcrypto::kNoKey)
        return;
    Run(true, keyString, keyType, data, length);
}

size_t CQmAESCipher::Decrypt(const std::string& keyString, int32_t keyType, uint8_t* data,
                             size_t length) {
    std::lock_guard lock(m_lock);
    if (keyType == zelcrypto::kNoKey)
        return 0;
    return Run(false, keyString, keyType, data, length);
}

void CQmAESCipher::EncryptSegments(const std::string& keyString, int32_t keyType,
                                   std::vector<uint8_t>& data, uint32_t segment) {
    // Rounds up, so 20 bytes become 32 and empty data stays empty. This happens before the key
    // type is looked at.
    data.resize((data.size() + 15) / 16 * 16, 0);
    for (size_t at = 0; at < data.size(); at += segment)
        Encrypt(keyString, keyType, data.data() + at, std::min<size_t>(segment, data.size() - at));
}

// The segment length must be the one used to encrypt, since the chaining restarts at each segment
// boundary.
void CQmAESCipher::DecryptSegments(const std::string& keyString, int32_t keyType, uint8_t* data,
                                   size_t length, uint32_t segment) {
    for (size_t at = 0; at < length; at += segment)
        Decrypt(keyString, keyType, data + at, std::min<size_t>(segment, length - at));
}

std::vector<uint8_t> CQmAESCipher::EncryptChunkPayload(std::vector<uint8_t> payload,
                                                       const std::string& passPhrase,
                                                       int32_t keyType) {
    EncryptSegments(KeyString(passPhrase), keyType, payload, zelcrypto::kChunkSegment);
    return payload;
}

// Zero bytes added by encryption stay: a 20-byte payload comes back as 32 bytes.
std::vector<uint8_t> CQmAESCipher::DecryptChunkPayload(std::vector<uint8_t> stored,
                                                       const std::string& passPhrase,
                                                       int32_t keyType) {
    DecryptSegments(KeyString(passPhrase), keyType, stored.data(), stored.size(),
                    zelcrypto::kChunkSegment);
    return stored;
}
