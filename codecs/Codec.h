#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Turns the coded bytes of a recording's audio into signed 16-bit mono samples at 8000 Hz and,
// where the coding allows, back.
//
// Count contract of the coding operations: on entry the counts give the input available and the
// output capacity; on return they give the input consumed and the output produced. An operation
// the coding does not support returns false and leaves the counts unchanged. Codecs never throw.
class Codec {
public:
    static constexpr uint8_t kNoPayloadType = 255;

    virtual ~Codec() = default;

    virtual std::string Name() const = 0;
    // RTP static payload type, kNoPayloadType when there is none.
    virtual uint8_t PayloadType() const = 0;
    virtual double SampleRate() const { return 8000.0; }
    virtual uint32_t BitsPerByte() const { return 8; }
    virtual uint32_t BytesPerBlock() const = 0;
    virtual uint32_t SamplesPerBlock() const = 0;

    virtual bool Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                        int16_t* samples) = 0;
    virtual bool Encode(uint32_t& sampleCount, const int16_t* samples, uint32_t& byteCount,
                        uint8_t* bytes) = 0;
    // Samples scaled by the coding's full-scale value, so its loudest code is about +-1.
    virtual bool DecodeFloat(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                             float* samples) = 0;
    virtual bool EncodeFloat(uint32_t& sampleCount, const float* samples, uint32_t& byteCount,
                             uint8_t* bytes) = 0;
};

using CodecPtr = std::shared_ptr<Codec>;

// WAVE format tags of the codings a recording may hold.
enum AudioFormat : uint32_t {
    kFormatALaw = 6,
    kFormatMuLaw = 7,
    kFormatIntelADPCM = 17,
    kFormatGSM610 = 49,
};
