/*
 * Checks the audio codecs of recordings: which formats the factory creates, how many bytes and
 * samples a call consumes and produces, and whether the values are right. Encode and Decode take
 * both counts by reference: going in they give the input size and the output capacity, coming back
 * the amounts used and written. The G.711 codings work sample by sample, while GSM and Intel ADPCM
 * work in whole blocks and leave an incomplete one alone. Guard values behind the buffers reveal
 * writes past the reported output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/CodecFactory.h"
#include "codecs/CodecGSM610.h"
#include "codecs/CodecIntelADPCM.h"

namespace {

// The check is non-fatal because gtest's ASSERT macros cannot be used in a function that returns a
// value. For an unknown format the caller gets the null pointer back.
std::shared_ptr<Codec> Make(uint32_t format) {
    auto codec = CreateCodecForFormat(format);
    EXPECT_TRUE(codec) << "no codec for format " << format;
    return codec;
}

// Any other number has to give a null pointer, not some default codec that would decode the data
// as noise.
TEST(CodecTest, FactoryKnowsOnlyTheRecordingCodings) {
    for (uint32_t format : {0u, 1u, 2u, 48u, 50u, 0xFFFFu})
        EXPECT_FALSE(CreateCodecForFormat(format)) << format;
}

TEST(CodecTest, DescribesItsCoding) {
    struct Case {
        uint32_t format;
        const char* name;
        uint8_t payloadType;
        uint32_t bytesPerBlock, samplesPerBlock;
    };
    // An ADPCM block of 256 bytes has a 4-byte header and 252 data bytes of two samples each,
    // hence 504. A GSM frame packs 160 samples into 33 bytes.
    const Case cases[] = {{kFormatALaw, "PCMA/8000", 8, 1, 1},
                          {kFormatMuLaw, "PCMU/8000", 0, 1, 1},
                          {kFormatIntelADPCM, "IMAADPCI", 255, 256, 504},
                          {kFormatGSM610, "GSM.610", 255, 33, 160}};
    for (const auto& c : cases) {
        auto codec = Make(c.format);
        EXPECT_EQ(codec->Name(), c.name);
        EXPECT_EQ(codec->PayloadType(), c.payloadType) << c.name;
        EXPECT_EQ(codec->BytesPerBlock(), c.bytesPerBlock) << c.name;
        EXPECT_EQ(codec->SamplesPerBlock(), c.samplesPerBlock) << c.name;
        EXPECT_EQ(codec->SampleRate(), 8000.0);
        EXPECT_EQ(codec->BitsPerByte(), 8u);
    }
}

// Counts on return: input consumed and output produced; output beyond them is never written.
TEST(CodecTest, DecodeCountsFollowWholeBlocksAndCapacity) {
    struct Case {
        uint32_t format;
        uint32_t bytesIn, capacity;
        bool ok;  // for GSM: whether the frames carry the magic nibble libgsm checks
        uint32_t bytesOut, samplesOut;
    };
    // The smaller of input and room decides, in whole blocks. 1000 ADPCM bytes hold three blocks,
    // so 768 bytes give 1512 samples; room for 1100 samples allows two, 512 and 1008. Too little
    // input for one block succeeds with zero counts, but room for less than one ADPCM block (503)
    // fails and leaves both counts as passed in.
    const Case cases[] = {
        {kFormatALaw, 10, 4, true, 4, 4},
        {kFormatMuLaw, 3, 100, true, 3, 3},
        {kFormatGSM610, 100, 1000, true, 99, 480},
        {kFormatGSM610, 100, 330, true, 66, 320},  // no room for a third frame
        {kFormatGSM610, 32, 1000, true, 0, 0},
        {kFormatGSM610, 99, 1000, false /* frames without the GSM magic */, 99, 0},
        {kFormatIntelADPCM, 1000, 5000, true, 768, 1512},
        {kFormatIntelADPCM, 1000, 1100, true, 512, 1008},
        {kFormatIntelADPCM, 1000, 503, false, 1000, 503},
        {kFormatIntelADPCM, 255, 504, true, 0, 0},
    };
    for (const auto& c : cases) {
        auto codec = Make(c.format);
        std::vector<uint8_t> in(c.bytesIn, 0x55);
        // The high nibble of a GSM frame's first byte must be 0xD. The plain 0x55 filling fails
        // that test, so the first byte of each 33-byte frame is replaced.
        if (c.format == kFormatGSM610 && c.ok)
            for (size_t i = 0; i < in.size(); i += 33)
                in[i] = 0xD5;
        std::vector<int16_t> out(c.capacity + 8, 0x7777);  // guard after the capacity
        uint32_t bytes = c.bytesIn, samples = c.capacity;
        // Frames without the magic are consumed but yield no samples: 99 bytes in, 0 samples out,
        // and the call still returns true.
        const bool expected = c.format == kFormatGSM610 || c.ok;  // rejected frames still succeed
        EXPECT_EQ(codec->Decode(bytes, in.data(), samples, out.data()), expected)
            << codec->Name() << " " << c.bytesIn << "/" << c.capacity;
        EXPECT_EQ(bytes, c.bytesOut) << codec->Name() << " " << c.bytesIn << "/" << c.capacity;
        EXPECT_EQ(samples, c.samplesOut) << codec->Name() << " " << c.bytesIn << "/" << c.capacity;
        // Starts at the reported count, not at the capacity, so unused room inside the buffer must
        // be untouched too.
        for (size_t i = c.samplesOut; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0x7777) << codec->Name() << " wrote past its output at " << i;
    }
}

TEST(CodecTest, EncodeCountsFollowWholeBlocksAndCapacity) {
    struct Case {
        uint32_t format;
        uint32_t samplesIn, capacity;
        bool ok;
        uint32_t samplesOut, bytesOut;
    };
    // 170 samples fill one GSM frame and leave 10 unread; 70 bytes of room take two frames, 66
    // bytes. Encoding to Intel ADPCM is refused with both counts unchanged, so the guard check
    // below starts at the capacity.
    const Case cases[] = {
        {kFormatALaw, 10, 4, true, 4, 4},
        {kFormatMuLaw, 3, 100, true, 3, 3},
        {kFormatGSM610, 170, 1000, true, 160, 33},
        {kFormatGSM610, 480, 70, true, 320, 66},
        {kFormatIntelADPCM, 1008, 1000, false, 1008, 1000},
    };
    for (const auto& c : cases) {
        auto codec = Make(c.format);
        std::vector<int16_t> in(c.samplesIn, 1000);
        std::vector<uint8_t> out(c.capacity + 8, 0xEE);
        uint32_t samples = c.samplesIn, bytes = c.capacity;
        EXPECT_EQ(codec->Encode(samples, in.data(), bytes, out.data()), c.ok) << codec->Name();
        EXPECT_EQ(samples, c.samplesOut) << codec->Name();
        EXPECT_EQ(bytes, c.bytesOut) << codec->Name();
        for (size_t i = c.bytesOut; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << codec->Name() << " wrote past its output at " << i;
    }
}

TEST(CodecTest, G711ExtremesSaturateToTheLawsLimits) {
    struct Case {
        uint32_t format;
        int16_t in;
        int16_t out;
    };
    // -32768 has no positive counterpart in 16 bits, so the encoder must limit it before or while
    // taking its magnitude. A-law has no code for zero: 0 comes back as 8, its smallest positive
    // value.
    const Case cases[] = {
        {kFormatMuLaw, -32768, -32124}, {kFormatMuLaw, 32767, 32124}, {kFormatALaw, -32768, -32256},
        {kFormatALaw, 32767, 32256},    {kFormatALaw, 0, 8},          {kFormatMuLaw, 0, 0}};
    for (const auto& c : cases) {
        auto codec = Make(c.format);
        uint8_t code = 0;
        int16_t back = 0;
        uint32_t n = 1, m = 1;
        // Both counts stay at 1 after encoding, so they can be handed on to Decode with their
        // roles swapped.
        ASSERT_TRUE(codec->Encode(n, &c.in, m, &code));
        ASSERT_TRUE(codec->Decode(m, &code, n, &back));
        EXPECT_EQ(back, c.out) << codec->Name() << " " << c.in;
    }
}

// Every code is a fixed point of decode-then-encode: the compression tables invert the
// expansion tables exactly.
TEST(CodecTest, G711CodesSurviveARoundTrip) {
    // Tries all 256 codes of each law. This matters when a call is decoded and encoded again: the
    // bytes must not drift.
    for (uint32_t format : {kFormatALaw, kFormatMuLaw}) {
        auto codec = Make(format);
        std::vector<uint8_t> codes(256), again(256);
        for (int i = 0; i < 256; ++i)
            codes[i] = static_cast<uint8_t>(i);
        std::vector<int16_t> linear(256);
        uint32_t n = 256, m = 256;
        codec->Decode(n, codes.data(), m, linear.data());
        codec->Encode(m, linear.data(), n, again.data());
        for (int i = 0; i < 256; ++i) {
            // mu-law has two codes for zero (0x7F and 0xFF); both decode to 0.
            if (format == kFormatMuLaw && codes[i] == 0x7F)
                continue;
            EXPECT_EQ(again[i], codes[i]) << codec->Name() << " code " << i;
        }
    }
}

TEST(CodecTest, G711FloatFormsUseTheLawsFullScale) {
    struct Case {
        uint32_t format;
        float in;
        float decoded;
    };
    // Full scale is the law's own largest value and not 32768, so 1.0 comes back as exactly 1.0.
    // -5.0 is clamped to -1.0, and NaN becomes silence.
    const Case cases[] = {{kFormatALaw, 1.0f, 32256.0f / 32256},
                          {kFormatALaw, -5.0f, -32256.0f / 32256},
                          {kFormatMuLaw, 1.0f, 32124.0f / 32124},
                          {kFormatMuLaw, -1.0f, -32124.0f / 32124},
                          {kFormatMuLaw, std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        auto codec = Make(c.format);
        uint8_t code = 0;
        float back = 0;
        uint32_t n = 1, m = 1;
        ASSERT_TRUE(codec->EncodeFloat(n, &c.in, m, &code));
        ASSERT_TRUE(codec->DecodeFloat(m, &code, n, &back));
        EXPECT_FLOAT_EQ(back, c.decoded) << codec->Name() << " " << c.in;
    }
    float f = 0;
    uint8_t b = 0;
    uint32_t n = 1, m = 1;
    // GSM has no float form in either direction. Intel ADPCM lacks just the encoding one; its
    // DecodeFloat is used in the next test.
    EXPECT_FALSE(Make(kFormatGSM610)->EncodeFloat(n, &f, m, &b));
    EXPECT_FALSE(Make(kFormatGSM610)->DecodeFloat(m, &b, n, &f));
    EXPECT_FALSE(Make(kFormatIntelADPCM)->EncodeFloat(n, &f, m, &b));
}

// A block worked through by hand: predictor 0, step index 0, data 0x07 0x8F then zeros.
TEST(CodecTest, ImaAdpcmDecodesAHandWorkedBlock) {
    // Bytes 0 to 3 are the block header, so the first samples come from byte 4. Each data byte
    // holds two samples, the low nibble first.
    std::vector<uint8_t> block(256, 0);
    block[4] = 0x07;  // +: 0 + 7 + 3 + 1 = 11, index 8 (step 16); then 0: +2, index 7 (step 14)
    block[5] = 0x8F;  // -: 1 + 14 + 7 + 3 = 25, index 15 (step 31); then 8: -3, index 14
    std::vector<int16_t> out(504);
    uint32_t bytes = 256, samples = 504;
    CodecIntelADPCM codec;
    ASSERT_TRUE(codec.Decode(bytes, block.data(), samples, out.data()));
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 13);
    EXPECT_EQ(out[2], -12);
    EXPECT_EQ(out[3], -15);
    // Index 14 -> step 28, nibble 0 adds step / 8 = 3 and the index drops to 13 (step 25).
    EXPECT_EQ(out[4], -12);
    EXPECT_EQ(out[5], -9);

    float f[504];
    // The counts are set again because Decode may change them. The same codec decodes the block a
    // second time and must begin at 11 again, not where the first pass ended.
    bytes = 256, samples = 504;
    ASSERT_TRUE(codec.DecodeFloat(bytes, block.data(), samples, f));
    EXPECT_FLOAT_EQ(f[0], 11 / 32536.0f);
}

// Each block restarts from its own header, and hostile headers stay inside the tables and the
// sample range.
TEST(CodecTest, ImaAdpcmBlocksAreIndependentAndClamped) {
    std::vector<uint8_t> data(512, 0);
    // The predictor is stored low byte first, so FF 7F is 32767. The IMA step table ends at index
    // 88, so 200 has to be limited before it is used.
    data[0] = 0xFF, data[1] = 0x7F, data[2] = 200;  // predictor 32767, out-of-range index
    // Nibble 7 is the largest upward step. Starting from 32767 each sample would overflow, so all
    // 504 must stay at the limit and not wrap to negative values.
    std::fill(data.begin() + 4, data.begin() + 256, 0x77);
    data[256] = 0x10, data[257] = 0x00, data[258] = 0;  // predictor 16
    std::vector<int16_t> out(1008);
    uint32_t bytes = 512, samples = 1008;
    CodecIntelADPCM codec;
    ASSERT_TRUE(codec.Decode(bytes, data.data(), samples, out.data()));
    for (int i = 0; i < 504; ++i)
        ASSERT_EQ(out[i], 32767) << i;
    // Step 7 divided by 8 is 0, so the first sample equals the header's predictor. State carried
    // over from the first block would put it near 32767.
    EXPECT_EQ(out[504], 16);  // nibble 0 at step 7: diff 0
}

TEST(CodecTest, GsmRoundTripKeepsAToneRecognisable) {
    std::vector<int16_t> tone(1600);
    // The sign flips every 8 samples, a period of 16, which is 500 Hz at 8000 samples a second.
    // 1600 samples are ten frames, so 330 bytes.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * ((i / 8) % 2 ? 1 : -1));
    CodecGSM610 codec;
    std::vector<uint8_t> coded(330);
    uint32_t samples = 1600, bytes = 330;
    ASSERT_TRUE(codec.Encode(samples, tone.data(), bytes, coded.data()));
    ASSERT_EQ(bytes, 330u);
    std::vector<int16_t> back(1600);
    CodecGSM610 decoder;
    ASSERT_TRUE(decoder.Decode(bytes, coded.data(), samples, back.data()));
    ASSERT_EQ(samples, 1600u);
    double energy = 0;
    // Leaves out the first five frames, while the codec's filters settle. The limit of 1e6 is a
    // mean square, a level of about 1000 against the input's 8000; GSM is lossy, so exact samples
    // cannot be compared.
    for (size_t i = 800; i < 1600; ++i)
        energy += double(back[i]) * back[i];
    EXPECT_GT(energy / 800, 1e6);  // the 500 Hz square wave is still there
}

TEST(CodecTest, GsmEncodingAfterDecodingIsTheSameAsFresh) {
    // Re-encoding a decoded call (erasing a segment does this) must not start from the
    // decoder's filter memory.
    std::vector<int16_t> speech(1600);
    // Gives five levels from -12000 to 12000 in steps of 6000. The arithmetic is unsigned and
    // wraps below zero; the cast to 16 bits brings the negative value back.
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = static_cast<int16_t>(6000 * ((i * 7 / 13) % 5) - 12000);
    std::vector<uint8_t> fresh(330), reused(330), other(330);
    uint32_t samples = 1600, bytes = 330;
    CodecGSM610 first;
    ASSERT_TRUE(first.Encode(samples, speech.data(), bytes, fresh.data()));

    CodecGSM610 second;
    std::vector<int16_t> scratch(1600);
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = static_cast<uint8_t>(0xD0 | (i % 16));  // 0xD magic, varied parameters
    samples = 1600;
    bytes = 330;
    // The decoded samples are not looked at. This call is here to fill the codec's internal state
    // with something other than its starting values.
    ASSERT_TRUE(second.Decode(bytes, other.data(), samples, scratch.data()));
    samples = 1600;
    bytes = 330;
    ASSERT_TRUE(second.Encode(samples, speech.data(), bytes, reused.data()));
    // The encoder is deterministic, so the same samples from the same starting state give
    // identical bytes. Any filter memory left over from decoding would show up as a difference.
    EXPECT_EQ(reused, fresh);
}

}  // namespace
