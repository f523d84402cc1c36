// Pass phrases inside plain settings files: AES-256 under a key string, as Base32 text.
#include <algorithm>

#include "Base32.h"
#include "XMLSettings.h"
#include "crypto/CQmAESCipher.h"
#include "crypto/ZelCryptoConstants.h"

namespace {

constexpr size_t kProtectedBlock = 32;

// Values must not contain a zero byte, because Unprotect ends the value at the first one. An empty
// value is stored as empty text without being encrypted.
std::string Protect(const std::string& value, const std::string& keyString) {
    if (value.empty())
        return {};
    std::vector<uint8_t> bytes(value.begin(), value.end());
    // Rounds up to whole blocks and fills with zeros: 10 bytes become 32, 32 stay 32 and 33 become
    // 64. A 32-byte result makes 52 characters of Base32.
    bytes.resize((bytes.size() + kProtectedBlock - 1) / kProtectedBlock * kProtectedBlock, 0);
    CQmAESCipher cipher;
    cipher.EncryptSegments(keyString, zelcrypto::kWriteKeyType, bytes, zelcrypto::kLegacySegment);
    return Base32Encode(bytes);
}

std::string Unprotect(const std::string& text, const std::string& keyString) {
    if (text.empty())
        return {};
    std::vector<uint8_t> bytes;
    try {
        bytes = Base32Decode(text);
    } catch (const Base32Exception&) {
        // Text that is not Base32 reads as an empty value, so callers cannot tell it from one that
        // was never set.
        return {};
    }
    CQmAESCipher cipher;
    // The key type and segment size must match those in Protect, or stored values no longer
    // decrypt.
    cipher.DecryptSegments(keyString, zelcrypto::kWriteKeyType, bytes.data(), bytes.size(),
                           zelcrypto::kLegacySegment);
    // The decoded text carries one byte of padding bits after the blocks; the value ends at
    // its first zero byte.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace

// A missing key reads as empty text and so gives an empty value.
std::string XMLSettings::GetProtected(const std::string& key, const std::string& keyString) const {
    return Unprotect(m_tree.get<std::string>(key, ""), keyString);
}

void XMLSettings::PutProtected(const std::string& key, const std::string& value,
                               const std::string& keyString) {
    m_tree.put(key, Protect(value, keyString));
}

std::vector<std::string> XMLSettings::GetProtectedList(const std::string& key,
                                                       const std::string& childName,
                                                       const std::string& keyString) const {
    std::vector<std::string> values = GetList(key, childName);  // texts as stored
    for (std::string& value : values)
        value = Unprotect(value, keyString);
    return values;
}

void XMLSettings::PutProtectedList(const std::string& key, const std::string& childName,
                                   const std::vector<std::string>& values,
                                   const std::string& keyString) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    // Each entry is encrypted separately and can be read without the others; empty entries stay in
    // the list as empty texts.
    for (const std::string& value : values)
        texts.push_back(Protect(value, keyString));
    PutList(key, childName, texts);
}
