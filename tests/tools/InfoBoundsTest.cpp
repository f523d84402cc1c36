#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "ToolRunner.h"
#include "tests/recording/ZelFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using namespace fixture;

// A payload of the log and score form that claims `length` bytes of text and expands to them:
// a few kilobytes on disk.
std::string Bomb(uint32_t length) {
    const std::string text(length, '<');
    uLongf size = compressBound(text.size());
    std::string stream(size, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    return U32(length) + stream.substr(0, size);
}

// What a small hostile recording can make a reader expand or decode is bounded: `info` answers
// with the reasons, counts the samples of a long recording from its size, and exits normally.
TEST(InfoBoundsTest, ExpandingAnnotationsAndLongAudioAreReportedNotLoaded) {
    TempDir dir;
    const std::string header = HeaderXml("time=\"1700000000\" format=\"7\"");
    const std::string bombs = dir.File("bombs.zel");
    WriteWholeFile(bombs, V6({Chunk("HDR1", header), Chunk("WAVE", std::string(800, '\x55')),
                              Chunk("LOG1", Bomb(20u << 20)), Chunk("SCR1", Bomb(20u << 20))}));
    const ToolResult info = Sonnexctl({"info", bombs});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Samples:     800 "), std::string::npos) << info.out;
    for (const char* what : {"the file log", "the score pages"})
        EXPECT_NE(info.err.find(std::string(what) +
                                " cannot be read (the text would be 20971520 bytes, more "
                                "than the 16 MiB allowed)"),
                  std::string::npos)
            << what << "\n"
            << info.err;

    // 600 MB of audio, a sparse file: the count comes from the size, nothing is decoded.
    const std::string longCall = dir.File("long.zel");
    const uint32_t audioBytes = 600u << 20;
    WriteWholeFile(longCall, V6({Chunk("HDR1", header)}) + "WAVE" + U32(audioBytes));
    ASSERT_EQ(
        truncate(longCall.c_str(), static_cast<off_t>(ReadWholeFile(longCall).size()) + audioBytes),
        0);
    const ToolResult json = Sonnexctl({"info", longCall, "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"samples\":" + std::to_string(audioBytes)), std::string::npos)
        << json.out;
}

}  // namespace
