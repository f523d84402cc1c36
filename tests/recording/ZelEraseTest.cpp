/*
 * Checks that erasing a time range silences a recording's audio on disk, and that a format which
 * cannot be coded again stays untouched. A synthetic tone is encoded and wrapped in a recording,
 * Erase decodes it, erases a sample range and closes the file, and a fresh ZelFile then reads the
 * result. User name and log clock are process-wide settings, fixed for the length of each test.
 */
#include <cmath>

#include "ZelTestBase.h"
#include "core/AppFolders.h"
#include "recording/ZelFileErase.h"
#include "recording/ZelFileLog.h"
#include "recording/ZelPayload.h"

namespace {

using namespace fixture;

constexpr int kSamples = 8000 * 3;  // three seconds

std::vector<int16_t> Tone() {
    std::vector<int16_t> samples(kSamples);
    for (int i = 0; i < kSamples; ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.013));
    return samples;
}

// Sizes the output for whole blocks, as the codec counts them. For GSM, 24000 samples make 150
// blocks of 160, and at 33 bytes each that is 4950 bytes. Samples beyond the last whole block
// would get no room.
std::string Encoded(uint32_t format, const std::vector<int16_t>& samples) {
    CodecPtr codec = ZelFile::CreateCodec(format);
    std::string bytes(samples.size() / codec->SamplesPerBlock() * codec->BytesPerBlock(), '\0');
    uint32_t count = static_cast<uint32_t>(samples.size());
    uint32_t size = static_cast<uint32_t>(bytes.size());
    EXPECT_TRUE(
        codec->Encode(count, samples.data(), size, reinterpret_cast<uint8_t*>(bytes.data())));
    return bytes;
}

class ZelEraseTest : public ZelTest {
protected:
    // The erase log line holds the user name and the time. Both are pinned so that a test can
    // compare the line exactly, even if the real clock ticks over between erasing and checking.
    void SetUp() override {
        ZelTest::SetUp();
        SetLoggedInUserName("anna");
        SetFileLogClock([] { return std::chrono::system_clock::from_time_t(1393750000); });
    }
    // Clears both settings before the base class tears down, so that the fixed clock does not
    // reach later tests in the same process.
    void TearDown() override {
        SetFileLogClock(nullptr);
        SetLoggedInUserName("");
        ZelTest::TearDown();
    }

    std::string Recording(uint32_t format, const std::string& audio) {
        const std::string header =
            HeaderXml("time=\"1700000000\" format=\"" + std::to_string(format) + "\"");
        return Write(V6({Chunk("HDR1", header), Chunk("WAVE", audio)}),
                     "call" + std::to_string(format) + ".zel");
    }

    // Opens the recording, erases [start, end) of its decoded audio and closes it again.
    bool Erase(const std::string& path, int64_t start, int64_t end,
               std::vector<int16_t>* samplesAfter = nullptr) {
        ZelFile file;
        EXPECT_TRUE(file.Open(path));
        std::vector<int16_t> samples;
        EXPECT_TRUE(file.GetAudio(samples));
        // The function takes the decoded samples of this same file and silences them too, so they
        // have to be fetched first and left unchanged until this call.
        const bool erased = EraseAudioSegment(file, samples, start, end);
        if (samplesAfter)
            *samplesAfter = samples;
        file.Close(true);
        return erased;
    }

    // Opens the file afresh, so the result is what reached the disk and not the state of the
    // object that did the erasing. The log and the silenced flag are read just when the caller
    // passes a pointer for them.
    static std::vector<uint8_t> RawAudio(const std::string& path, std::string* log = nullptr,
                                         bool* silenced = nullptr) {
        ZelFile file;
        EXPECT_TRUE(file.Open(path));
        std::vector<uint8_t> raw;
        file.GetRawAudio(raw);
        if (log)
            file.GetLog(*log);
        if (silenced)
            *silenced = file.IsSilenced();
        return raw;
    }
};

TEST_F(ZelEraseTest, MuLawCallChangesOnlyTheSelectedSamples) {
    const std::string audio = Encoded(kFormatMuLaw, Tone());
    const std::string path = Recording(kFormatMuLaw, audio);
    std::vector<int16_t> given;
    ASSERT_TRUE(Erase(path, 8000, 12000, &given));

    std::string log;
    bool silenced = false;
    const std::vector<uint8_t> raw = RawAudio(path, &log, &silenced);
    ASSERT_EQ(raw.size(), audio.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // Mu-law has one byte per sample, so byte i is sample i. The end is exclusive: byte 11999
        // is silenced and byte 12000 keeps its old value.
        const bool inside = i >= 8000 && i < 12000;
        if (inside)
            ASSERT_EQ(raw[i], 0xFF) << i;  // mu-law zero
        else
            ASSERT_EQ(raw[i], static_cast<uint8_t>(audio[i])) << i;
    }
    EXPECT_TRUE(silenced);
    // The log gives whole seconds. At 8000 samples a second the range runs from 1.0 to 1.5 s, and
    // the half second is dropped, hence 1-1.
    EXPECT_EQ(log, FileLogTimestamp() + " User 'anna': Erased autio segment 1-1 s.\n");
    // The caller's samples are the recording's new audio.
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<int16_t> stored;
    ASSERT_TRUE(file.GetAudio(stored));
    EXPECT_EQ(given, stored);
}

TEST_F(ZelEraseTest, GsmCallIsCodedAgainAsAWhole) {
    const std::string audio = Encoded(kFormatGSM610, Tone());
    const std::string path = Recording(kFormatGSM610, audio);
    ASSERT_TRUE(Erase(path, 8000, 16000));

    const std::vector<uint8_t> raw = RawAudio(path);
    ASSERT_EQ(raw.size(), audio.size());
    // The first frame lies before the selection, yet it was coded again from decoded audio.
    EXPECT_NE(std::string(raw.begin(), raw.begin() + 33), audio.substr(0, 33));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<int16_t> samples;
    ASSERT_TRUE(file.GetAudio(samples));
    ASSERT_EQ(samples.size(), static_cast<size_t>(kSamples));
    // The coder needs a while to settle into silence; by the last quarter it has.
    for (int i = 14000; i < 16000; ++i)
        ASSERT_LT(std::abs(samples[i]), 64) << i;
    // GSM is lossy, so the audio outside the selection cannot be compared sample by sample. The
    // mean level of samples 1000 to 6999, well before the erased part at 8000, shows that it was
    // not silenced as well.
    double before = 0;
    for (int i = 1000; i < 7000; ++i)
        before += std::abs(samples[i]);
    EXPECT_GT(before / 6000, 1000.0);  // the rest still sounds
}

TEST_F(ZelEraseTest, ImaAdpcmCallIsLeftByteIdentical) {
    std::string audio(256 * 10, '\0');
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<char>(i * 37 + 11);
    const std::string path = Recording(kFormatIntelADPCM, audio);
    const std::string bytes = ReadWholeFile(path);
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        std::vector<int16_t> samples;
        ASSERT_TRUE(file.GetAudio(samples));
        const std::vector<int16_t> before = samples;
        // This format can be decoded but not encoded, so the erase has to be refused before
        // anything changes.
        EXPECT_FALSE(EraseAudioSegment(file, samples, 100, 900));
        EXPECT_EQ(samples, before);  // the caller's audio is not silenced either
        file.Close(true);
    }
    // The comparison covers the whole file, so a log entry or silenced mark left by the refused
    // erase would fail it too, even after Close(true).
    EXPECT_EQ(ReadWholeFile(path), bytes);
}

}  // namespace
