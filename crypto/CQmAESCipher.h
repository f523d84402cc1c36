#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/QmException.h"

// AES in CBC mode with a zero initialisation vector and no padding block, keyed by the key
// string of a pass phrase. Made per operation; not shared.
class CQmAESCipher {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    // The 32 hexadecimal digits of the pass phrase's MD5 digest in the fixed case pattern.
    std::string KeyString(const std::string& passPhrase);

    // Encrypts data in place, length a multiple of 16. Key type -1 leaves it unchanged.
    void Encrypt(const std::string& keyString, int32_t keyType, uint8_t* data, size_t length);
    // Decrypts the whole 16-byte blocks of data in place; returns their byte count. Key type -1
    // does nothing and returns 0.
    size_t Decrypt(const std::string& keyString, int32_t keyType, uint8_t* data, size_t length);

    // Segment by segment, each from a zero initialisation vector. Encryption first extends the
    // data with zero bytes to a multiple of 16.
    void EncryptSegments(const std::string& keyString, int32_t keyType, std::vector<uint8_t>& data,
                         uint32_t segment);
    void DecryptSegments(const std::string& keyString, int32_t keyType, uint8_t* data,
                         size_t length, uint32_t segment);

    // Chunk payloads of a generation-6 recording, keyed by a pass phrase.
    std::vector<uint8_t> EncryptChunkPayload(std::vector<uint8_t> payload,
                                             const std::string& passPhrase, int32_t keyType);
    std::vector<uint8_t> DecryptChunkPayload(std::vector<uint8_t> stored,
                                             const std::string& passPhrase, int32_t keyType);

private:
    size_t Run(bool encrypt, const std::string& keyString, int32_t keyType, uint8_t* data,
               size_t length);

    std::mutex m_lock;
};
