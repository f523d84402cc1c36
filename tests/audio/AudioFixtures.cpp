#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include "codecs/Codec.h"
#include "recording/ZelFile.h"

namespace audio_fixture {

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

std::string FileLog(const std::string& path) {
    ZelFile file;
    std::string text;
    if (file.Open(path))
        file.GetLog(text);
    return text;
}

}  // namespace audio_fixture
