#include <random>

#include "ZelTestBase.h"
#include "recording/ZelPayload.h"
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
