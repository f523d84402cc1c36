/*
 * Declares the codec that converts between mu-law bytes and 16-bit or float samples through fixed
 * tables; it has no fields, so calls do not affect one another.
 */
#pragma once

#include "codecs/Codec.h"

// ITU-T G.711 mu-law, one byte per sample.
class CodecMuLaw : public Codec {
public:
    std::string Name() const override { return "PCMU/8000"; }
    // 0 is a real type, PCMU, so test for a missing type against kNoPayloadType.
    uint8_t PayloadType() const override { return 0; }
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
