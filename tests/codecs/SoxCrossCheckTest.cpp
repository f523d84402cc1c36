#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/CodecFactory.h"
#include "tests/support/TempDir.h"

// Our codecs against sox on the same bytes: sox codes a signal, then both decode the coded bytes
// and must agree sample for sample.
namespace {

std::string Bytes(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// Three seconds: a sweep, a ramp through every 16-bit value and a loud square wave, so every
// segment of both laws and the GSM clipping paths are visited.
std::vector<int16_t> TestSignal() {
    std::vector<int16_t> s;
    for (int i = 0; i < 8000; ++i) {
        const double t = i / 8000.0;
        s.push_back(static_cast<int16_t>(20000 * std::sin(2 * M_PI * (100 + 1700 * t) * t)));
    }
    for (int v = -32768; v < 32768; v += 8)
        s.push_back(static_cast<int16_t>(v));
    while (s.size() < 24000)
        s.push_back((s.size() / 20) % 2 ? 32767 : -32768);
    return s;
}

bool Sox(const std::string& args) {
    const std::string command = "sox -D -V1 " + args + " 2>&1";
    return std::system(command.c_str()) == 0;
}

class SoxCrossCheck : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::system("command -v sox >/dev/null 2>&1") != 0)
            FAIL() << "sox is needed for the codec cross-checks (scripts/install-deps)";
    }
    std::shared_ptr<Codec> MakeCodec() const {
        const std::string type = GetParam();
        return CreateCodecForFormat(type == "al"   ? kFormatALaw
                                    : type == "ul" ? kFormatMuLaw
                                                   : kFormatGSM610);
    }
    TempDir dir;
};

TEST_P(SoxCrossCheck, DecodesSoxCodedBytesLikeSox) {
    const std::string type = GetParam();
    const auto signal = TestSignal();
    const std::string pcm = dir.File("in.raw"), coded = dir.File("coded." + type),
                      decoded = dir.File("out.raw");
    WriteWholeFile(pcm, Bytes(signal.data(), signal.size() * 2));
    const std::string raw = " -t s16 -e signed -r 8000 -c 1 ";
    ASSERT_TRUE(Sox(raw + pcm + " -t " + type + " -r 8000 -c 1 " + coded));
    ASSERT_TRUE(Sox("-t " + type + " -r 8000 -c 1 " + coded + raw + decoded));

    const std::string bytes = ReadWholeFile(coded);
    const std::string soxPcm = ReadWholeFile(decoded);
    ASSERT_FALSE(bytes.empty());

    auto codec = MakeCodec();
    std::vector<int16_t> ours(bytes.size() / codec->BytesPerBlock() * codec->SamplesPerBlock());
    uint32_t n = static_cast<uint32_t>(bytes.size()), m = static_cast<uint32_t>(ours.size());
    ASSERT_TRUE(codec->Decode(n, reinterpret_cast<const uint8_t*>(bytes.data()), m, ours.data()));
    ASSERT_EQ(n, bytes.size());
    ASSERT_EQ(size_t(m) * 2, soxPcm.size());
    std::vector<int16_t> theirs(m);
    std::memcpy(theirs.data(), soxPcm.data(), soxPcm.size());
    for (uint32_t i = 0; i < m; ++i)
        ASSERT_EQ(ours[i], theirs[i]) << type << " sample " << i;
}

// Our coder against sox's on the same input. GSM: identical bytes (both run the reference
// coder). G.711: sox rounds where we truncate to 13 or 14 bits, so a code may be the
// neighbouring level, never further away.
TEST_P(SoxCrossCheck, EncodesLikeSox) {
    const std::string type = GetParam();
    const auto signal = TestSignal();
    const std::string pcm = dir.File("in.raw"), coded = dir.File("coded." + type);
    WriteWholeFile(pcm, Bytes(signal.data(), signal.size() * 2));
    ASSERT_TRUE(
        Sox("-t s16 -e signed -r 8000 -c 1 " + pcm + " -t " + type + " -r 8000 -c 1 " + coded));
    const std::string theirs = ReadWholeFile(coded);

    auto codec = MakeCodec();
    std::string ours(signal.size(), '\0');
    uint32_t n = static_cast<uint32_t>(signal.size()), m = static_cast<uint32_t>(ours.size());
    ASSERT_TRUE(codec->Encode(n, signal.data(), m, reinterpret_cast<uint8_t*>(ours.data())));
    ours.resize(m);
    ASSERT_EQ(ours.size(), theirs.size());
    // The 256 levels of the law, to tell neighbours apart from codes further away.
    std::vector<int> levels;
    for (int code = 0; code < 256 && type != "gsm"; ++code) {
        const uint8_t byte = static_cast<uint8_t>(code);
        int16_t level = 0;
        uint32_t one = 1, out = 1;
        codec->Decode(one, &byte, out, &level);
        levels.push_back(level);
    }
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const uint8_t a = uint8_t(ours[i]), b = uint8_t(theirs[i]);
        if (type == "gsm") {
            ASSERT_EQ(a, b) << type << " byte " << i;
        } else if (a != b) {
            ++differing;
            const int lo = std::min(levels[a], levels[b]), hi = std::max(levels[a], levels[b]);
            for (int level : levels)
                ASSERT_FALSE(level > lo && level < hi) << type << " sample " << i;
        }
    }
    EXPECT_LT(differing, ours.size() / 4) << type;
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoxCrossCheck, ::testing::Values("al", "ul", "gsm"));

}  // namespace
