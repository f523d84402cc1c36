#include <sys/stat.h>

#include <random>

#include "ZelTestBase.h"
#include "recording/ZelPayload.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SanitizerReports.h"

// Damaged files: every byte position may be wrong, and the file may end anywhere. Opening,
// reading and saving such a file may fail, but must never crash or reach outside its buffers
// (scripts/test-sanitize checks the latter).
namespace {

using namespace fixture;

class ZelDamageTest : public ZelTest {};

void Exercise(const std::string& path) {
    ZelFile file;
    if (!file.Open(path))
        return;
    std::vector<int16_t> samples;
    file.GetAudio(samples);
    for (const auto& name : file.GetChunkNames()) {
        std::vector<uint8_t> data;
        try {
            file.GetChunkData(name, data);
        } catch (const std::exception&) {
        }
        std::string text;
        zelpayload::Decompress(data, text);
    }
    file.SetTime(1234567);
    file.Save();
}

// A failed open tells why, so that the player and the indexer can tell the person; the text is
// what the recording layer threw. A quiet open leaves the log to its caller.
TEST_F(ZelDamageTest, AFailedOpenTellsWhyItFailed) {
    using Failure = ZelFile::OpenFailure;
    const std::string header = HeaderXml("time=\"1700000000\" format=\"7\"", "a call");
    const std::string plain =
        Write(V6({Chunk("HDR1", header), Chunk("WAVE", "abcd")}), "plain.zel");
    const std::string secret =
        Write(V6({EncryptedChunk("HDR1", header, "ours"), Chunk("ENC1", U32(2) + U32(4096)),
                  EncryptedChunk("WAVE", "abcd", "ours")}),
              "secret.zel");
    const std::string junk = Write("not a recording", "junk.zel");
    const std::string cut = Write(ReadWholeFile(plain).substr(0, 40), "cut.zel");
    const struct {
        std::string path;
        Failure failure;
        std::string error;
    } cases[] = {
        {plain, Failure::kNone, ""},
        {dir.File("gone.zel"), Failure::kMissing, "OpenExisting - CreateFile error"},
        {secret, Failure::kEncrypted, "Decryption error"},
        {junk, Failure::kDamaged, "LoadChunkInfo - not a zel v6 file"},
        {cut, Failure::kDamaged, "LoadHeader - Can't read XML header."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ZelFile file;
        LastLogLine().clear();
        EXPECT_EQ(file.OpenQuietly(c.path), c.failure == Failure::kNone);
        EXPECT_EQ(file.GetOpenFailure(), c.failure);
        EXPECT_EQ(file.GetOpenError(), c.error);
        EXPECT_EQ(LastLogLine(), "");
        EXPECT_EQ(OpenError(c.path), c.error);  // Open logs it
    }
    Keys({"ours"}, "", 0);
    ZelFile opened;
    EXPECT_TRUE(opened.Open(secret));
    EXPECT_EQ(opened.GetOpenFailure(), Failure::kNone);

    // Permissions hold for an ordinary user only.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(plain.c_str(), 0), 0);
    const std::string seen = AsOtherUser([&] {
        ZelFile file;
        const bool refused = !file.OpenQuietly(plain);
        return std::string(refused ? "refused" : "opened") +
               (file.GetOpenFailure() == Failure::kNoAccess ? " no access" : " other");
    });
    EXPECT_EQ(seen, "refused no access");
}

TEST_F(ZelDamageTest, MutatedAndCutFilesNeverCrash) {
    Keys({"pw"}, "pw", 0);
    const std::string header = HeaderXml("time=\"1\" format=\"49\"", "c");
    V4Header v4;
    v4.audioFormat = 17;
    const std::string key = KeyString("pw");
    const std::vector<std::string> originals = {
        V6({Chunk("HDR1", header), Chunk("WAVE", std::string(700, '\xD3')),
            Chunk("LOG1", Str(zelpayload::Compress("log")))}),
        V6({EncryptedChunk("HDR1", header, "pw"), Chunk("ENC1", U32(2) + U32(4096)),
            EncryptedChunk("WAVE", std::string(5000, '\xD3'), "pw")}),
        v4.Bytes() + std::string(600, '\x11'),
        V4Prefix("pw", 2) + Encrypt(key, 2, v4.Bytes(), 66560) + std::string(600, '\x22'),
    };
    std::mt19937 random(20240601);
    int n = 0;
    for (const auto& original : originals) {
        for (int round = 0; round < 150; ++round) {
            std::string bytes = original;
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i) {
                const size_t at = random() % bytes.size();
                // Sizes and offsets matter most: often write a large value there.
                bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
            }
            if (random() % 3 == 0)
                bytes.resize(random() % bytes.size());
            Exercise(Write(bytes, "damaged" + std::to_string(n++ % 8) + ".zel"));
        }
    }
    // In a sanitizer build, a read or write outside a buffer is reported without stopping.
    EXPECT_EQ(SanitizerReports(), "");
}

}  // namespace
