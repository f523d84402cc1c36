/*
 * Converts between 33-byte GSM frames and 160 samples through libgsm. Decode advances one coder
 * state and Encode the other, and both live as long as the object, so the pieces of a call must be
 * passed in order. Partial frames are left out of the returned counts.
 */
#include "codecs/CodecGSM610.h"

#include <gsm.h>
#include <algorithm>
#include <new>

CodecGSM610::CodecGSM610() : m_decoder(gsm_create()), m_encoder(gsm_create()) {
    // The destructor does not run when a constructor throws, so whichever state was made is freed
    // here.
    if (!m_decoder || !m_encoder) {
        if (m_decoder)
            gsm_destroy(m_decoder);
        if (m_encoder)
            gsm_destroy(m_encoder);
        throw std::bad_alloc();
    }
}

CodecGSM610::~CodecGSM610() {
    gsm_destroy(m_decoder);
    gsm_destroy(m_encoder);
}

bool CodecGSM610::Decode(uint32_t& byteCount, const uint8_t* bytes, uint32_t& sampleCount,
                         int16_t* samples) {
    const uint32_t frames = byteCount / kFrameBytes;
    const uint32_t capacity = sampleCount;
    uint32_t consumed = 0, produced = 0;
    for (uint32_t f = 0; f < frames && produced + kFrameSamples <= capacity; ++f) {
        // libgsm takes a non-const frame but does not change it.
        gsm_byte* frame = const_cast<gsm_byte*>(bytes + consumed);
        // Advancing before the decode steps over a frame libgsm rejects: of three frames with a
        // bad second one, 99 bytes are consumed and 320 samples produced.
        consumed += kFrameBytes;
        if (gsm_decode(m_decoder, frame, samples + produced) < 0)
            continue;
        produced += kFrameSamples;
    }
    byteCount = consumed;
    sampleCount = produced;
    return true;
}

bool CodecGSM610::Encode(uint32_t& sampleCount, const int16_t* samples, uint32_t& byteCount,
                         uint8_t* bytes) {
    // 500 samples and room for 70 bytes give two frames: 320 samples, 66 bytes.
    const uint32_t frames = std::min(sampleCount / kFrameSamples, byteCount / kFrameBytes);
    gsm_signal frame[kFrameSamples];
    for (uint32_t f = 0; f < frames; ++f) {
        // gsm_encode may scale its input in place; the caller's samples stay untouched.
        std::copy_n(samples + f * kFrameSamples, kFrameSamples, frame);
        gsm_encode(m_encoder, frame, bytes + f * kFrameBytes);
    }
    sampleCount = frames * kFrameSamples;
    byteCount = frames * kFrameBytes;
    return true;
}
