#pragma once

#include "codecs/Codec.h"

struct gsm_state;

// ETSI GSM 06.10 full rate through libgsm, plain 33-byte frames of 160 samples. Each object
// keeps its own coder state, one for each direction: libgsm's decoder and encoder share
// filter memory inside one state, so decoding a call and then encoding it again through a
// single state would start the encoder from the decoder's leftovers. Not to be shared between
// threads.
class CodecGSM610 : public Codec {
public:
    static constexpr uint32_t kFrameBytes = 33;
    static constexpr uint32_t kFrameSamples = 160;

    // Throws std::bad_alloc when libgsm cannot make its state.
    CodecGSM610();
    ~CodecGSM610() override;
    CodecGSM610(const CodecGSM610&) = delete;
    CodecGSM610& operator=(const CodecGSM610&) = delete;

    std::string Name() const override { return "GSM.610"; }
    uint8_t PayloadType() const override { return kNoPayloadType; }
    uint32_t BytesPerBlock() const override { return kFrameBytes; }
    uint32_t SamplesPerBlock() const override { return kFrameSamples; }

    bool Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                int16_t* samples) override;
    bool Encode(uint32_t& sampleCount, const int16_t* samples, uint32_t& byteCount,
                uint8_t* bytes) override;
    bool DecodeFloat(uint32_t&, const uint8_t*, uint32_t&, float*) override { return false; }
    bool EncodeFloat(uint32_t&, const float*, uint32_t&, uint8_t*) override { return false; }

private:
    gsm_state* m_decoder;
    gsm_state* m_encoder;
};
