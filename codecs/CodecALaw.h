/*
 * Declares the codec that expands A-law bytes to samples and compresses them back, in 16-bit and
 * float form.
 */
#pragma once

#include "codecs/Codec.h"

// ITU-T G.711 A-law, one byte per sample.
class CodecALaw : public Codec {
public:
    std::string Name() const override { return "PCMA/8000"; }
    // The static RTP number assigned to PCMA.
    uint8_t PayloadType() const override { return 8; }
    // With one byte and one sample to a block, decoding can start at any byte offset.
    uint32_t BytesPerBlock() const override { return 1; }
    uint32_t SamplesPerBlock() const override { return 1; }

    bool Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                int16_t* samples) override;
    bool Encode(uint32_t& sampleCount, const int16_t* samples, uint32_t& byteCount,
                uint8_t* bytes) override;
    bool DecodeFloat(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                     float* samples) override;
    bool EncodeFloat(uint32_t& sampleCount, const float* samples, uint32_t& byteCount,
                     uint8_t* bytes) override;
};
