#pragma once

#include "codecs/Codec.h"

// IMA (DVI) ADPCM, 4 bits per sample, mono, in 256-byte blocks of 504 samples. Decode only.
class CodecIntelADPCM : public Codec {
public:
    static constexpr uint32_t kBlockBytes = 256;
    static constexpr uint32_t kBlockSamples = 504;
    // Full-scale value of the floating-point form.
    static constexpr float kFloatScale = 32536.0f;

    std::string Name() const override { return "IMAADPCI"; }
    uint8_t PayloadType() const override { return kNoPayloadType; }
    uint32_t BytesPerBlock() const override { return kBlockBytes; }
    uint32_t SamplesPerBlock() const override { return kBlockSamples; }

    bool Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                int16_t* samples) override;
    bool Encode(uint32_t&, const int16_t*, uint32_t&, uint8_t*) override { return false; }
    bool DecodeFloat(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                     float* samples) override;
    bool EncodeFloat(uint32_t&, const float*, uint32_t&, uint8_t*) override { return false; }

    // One block of kBlockBytes into kBlockSamples samples.
    static void DecodeBlock(const uint8_t* block, int16_t* samples);
};
