/*
 * Makes predictable sample data and writes it into recordings through ZelFile, in the order
 * create, set fields, set audio, save, close. The writers use ASSERT, which returns only from the
 * helper, so a calling test runs on after a failed write.
 */
#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "codecs/Codec.h"
#include "recording/ZelFile.h"

namespace audio_fixture {

// Values stay within -10000 to 9999 for a positive step. With step 7, sample 2857 is 9999 and
// sample 2858 wraps to -9994; as 7 and 20000 share no factor, no value repeats within 20000
// samples.
std::vector<int16_t> Ramp(size_t count, int step) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>((i * step) % 20000) - 10000);
    return samples;
}

void WriteRecording(const std::string& path, const std::vector<int16_t>& samples,
                    const std::vector<Bookmark>& bookmarks) {
    ZelFile file;
    ASSERT_TRUE(file.Create(path));
    file.SetFormat(kFormatMuLaw);
    file.SetTime(1700000000);
    ASSERT_TRUE(file.SetAudio(samples));
    if (!bookmarks.empty()) {
        ASSERT_TRUE(file.SetBookmarks(bookmarks));
    }
    ASSERT_TRUE(file.Save());
    file.Close(false);
}

CallHeader Header(std::string terminalId, std::string callerId, int64_t time, uint32_t duration,
                  char direction, bool silenced) {
    CallHeader header;
    header.terminalId = std::move(terminalId);
    header.callerId = std::move(callerId);
    header.time = time;
    header.duration = duration;
    header.direction = direction;
    header.silenced = silenced;
    return header;
}

void WriteCall(const std::string& path, const std::vector<int16_t>& samples,
               const CallHeader& header) {
    ZelFile file;
    ASSERT_TRUE(file.Create(path));
    file.SetFormat(header.format);
    file.SetTime(header.time);
    file.SetTerminalID(header.terminalId);
    file.SetCallerID(header.callerId);
    file.SetDuration(header.duration);
    // Any other direction value, such as the default 0, leaves the direction unset.
    if (header.direction == 'O')
        file.SetOutgoing();
    else if (header.direction == 'I')
        file.SetIncoming();
    file.SetSilenced(header.silenced);
    ASSERT_TRUE(file.SetAudio(samples));
    ASSERT_TRUE(file.Save());
    file.Close(false);
}

std::vector<int16_t> Voice(size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        // The envelope swings between 0.1 and 1.0 and the tones add up to at most 1.75, so the
        // peak is below 9000 * 1.75 = 15750 and fits 16 bits.
        const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 3.7 * t);
        const double tone = std::sin(2 * M_PI * (180 + 40 * std::sin(2 * M_PI * 0.5 * t)) * t) +
                            0.5 * std::sin(2 * M_PI * 720 * t) +
                            0.25 * std::sin(2 * M_PI * 1450 * t);
        samples[i] = static_cast<int16_t>(9000 * envelope * tone);
    }
    return samples;
}

std::string FileLog(const std::string& path) {
    ZelFile file;
    std::string text;
    if (file.Open(path))
        file.GetLog(text);
    return text;
}

}  // namespace audio_fixture
