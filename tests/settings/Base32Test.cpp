#include <gtest/gtest.h>

#include "settings/Base32.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list) {
    return std::vector<uint8_t>(list);
}

// Worked by hand: the bytes as one little-endian number, read off five bits at a time from
// the low end.
struct EncodeCase {
    std::vector<uint8_t> bytes;
    std::string text;
};

TEST(Base32, EncodesHandWorkedVectors) {
    const EncodeCase cases[] = {
        {{}, ""},
        {Bytes({0x00}), "00"},
        {Bytes({0x21}), "11"},
        {Bytes({0xFF}), "Z7"},
        {Bytes({0x01, 0x02, 0x03, 0x04, 0x05}), "1G0602M0"},
        {std::vector<uint8_t>(8, 0xFF), "ZZZZZZZZZZZZF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base32Encode(c.bytes), c.text);
        // Decoding gives the bytes back, plus at most one byte holding the padding bits.
        std::vector<uint8_t> decoded = Base32Decode(c.text);
        ASSERT_GE(decoded.size(), c.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), decoded.begin())) << c.text;
    }
}

TEST(Base32, LengthsFollowTheBitCount) {
    EXPECT_EQ(Base32Encode(std::vector<uint8_t>(32, 0xA5)).size(), 52u);
    const std::vector<uint8_t> decoded = Base32Decode(std::string(52, 'A'));
    EXPECT_EQ(decoded.size(), 33u);
    // 52 characters of one value: the last byte holds only padding bits of the final group.
    const std::vector<uint8_t> roundTrip = Base32Decode(Base32Encode(std::vector<uint8_t>(32, 7)));
    ASSERT_EQ(roundTrip.size(), 33u);
    EXPECT_EQ(roundTrip.back(), 0);
}

TEST(Base32, DecodeIgnoresLetterCase) {
    EXPECT_EQ(Base32Decode("z7"), Bytes({0xFF, 0x00}));
    EXPECT_EQ(Base32Decode("1g0602m0"), Base32Decode("1G0602M0"));
}

TEST(Base32, CharactersOutsideTheAlphabetFailTheWholeDecode) {
    for (const char* text : {"I0", "0L", "o0", "0u", "00-0", "00 0", "0=", "\xC3\xA9"})
        EXPECT_THROW(Base32Decode(text), Base32Exception) << text;
    try {
        Base32Decode("U");
    } catch (const Base32Exception& error) {
        EXPECT_STREQ(error.what(), "Not Base32");
    }
}

}  // namespace
