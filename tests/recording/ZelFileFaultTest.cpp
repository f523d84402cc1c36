#include <iostream>

#include "ZelTestBase.h"

// Crash simulation for saves that move chunks: the save is stopped after each single write or
// truncation in turn, and a fresh object reopens what is on disk. The counts of stop points
// that leave the recording unopenable or with different audio are printed, not asserted: they
// measure the in-place design.
namespace {

using namespace fixture;

struct Stop {};

struct Outcome {
    int stopPoints = 0, unopenable = 0, audioChanged = 0;
};

class ZelFaultTest : public ZelTest {
protected:
    // `edit` changes an open file so that its save moves chunks.
    Outcome Run(const std::string& original, const std::function<void(ZelFile&)>& edit,
                const std::string& audio) {
        int total = 0;
        {
            const std::string path = Write(original, "count.zel");
            ZelFile file;
            EXPECT_TRUE(file.Open(path));
            edit(file);
            file.SetWriteObserver([&] { ++total; });
            EXPECT_TRUE(file.Save());
        }
        Outcome outcome;
        for (int stopAfter = 1; stopAfter <= total; ++stopAfter) {
            const std::string path = Write(original, "crash.zel");
            {
                ZelFile file;
                EXPECT_TRUE(file.Open(path));
                edit(file);
                int calls = 0;
                file.SetWriteObserver([&] {
                    if (++calls == stopAfter)
                        throw std::runtime_error("crash");
                });
                EXPECT_FALSE(file.Save());
            }  // the object goes without writing anything more
            ++outcome.stopPoints;
            ZelFile reopened;
            if (!reopened.Open(path)) {
                ++outcome.unopenable;
                continue;
            }
            std::vector<uint8_t> raw;
            try {
                reopened.GetRawAudio(raw);
            } catch (const std::exception&) {
                raw.clear();
            }
            if (Str(raw) != audio)
                ++outcome.audioChanged;
        }
        return outcome;
    }

    static void Report(const char* what, const Outcome& o) {
        std::cout << "[ fault    ] " << what << ": " << o.stopPoints << " stop points, "
                  << o.unopenable << " unopenable, " << o.audioChanged << " with different audio"
                  << std::endl;
    }
};

std::string Audio() {
    std::string a(16000, '\0');
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<char>(i * 5 + 3);
    return a;
}

void GrowHeader(ZelFile& file) {
    ZelHeaderTree tree = file.GetHeaderTree();
    ZelHeaderTree& mark = tree.add("Bookmarks.Bookmark", "");
    mark.put("<xmlattr>.name", "A bookmark added while reviewing the call");
    mark.put("<xmlattr>.start", "800");
    mark.put("<xmlattr>.end", "1600");
    file.SetHeaderTree(tree);
}

const std::string kHeader = HeaderXml("time=\"1700000000\" format=\"7\"", "call");

TEST_F(ZelFaultTest, StoppedHeaderGrowthInAPlainFile) {
    const std::string audio = Audio();
    const Outcome o =
        Run(V6({Chunk("HDR1", kHeader), Chunk("WAVE", audio), Chunk("LOG1", "log text")}),
            GrowHeader, audio);
    Report("plain file, header grows", o);
    EXPECT_GT(o.stopPoints, 2);
}

TEST_F(ZelFaultTest, StoppedHeaderGrowthInAnEncryptedFile) {
    Keys({"pw"}, "pw", 1);
    const std::string audio = Audio();
    const Outcome o =
        Run(V6({EncryptedChunk("HDR1", kHeader, "pw"), Chunk("ENC1", U32(2) + U32(4096)),
                EncryptedChunk("WAVE", audio, "pw")}),
            GrowHeader, audio);
    Report("encrypted file, header grows", o);
    EXPECT_GT(o.stopPoints, 2);
}

// The current pass phrase is always also a decryption pass phrase (the encryption settings
// keep it so).
TEST_F(ZelFaultTest, StoppedReencryption) {
    Keys({"old", "new"}, "new", 2);
    const std::string audio = Audio();
    const Outcome o =
        Run(V6({EncryptedChunk("HDR1", kHeader, "old"), Chunk("ENC1", U32(2) + U32(4096)),
                EncryptedChunk("WAVE", audio, "old")}),
            GrowHeader, audio);
    Report("re-encryption under a new pass phrase, header grows", o);
    EXPECT_GT(o.stopPoints, 2);
}

// The first save of an older recording rewrites it from the start as generation 6.
TEST_F(ZelFaultTest, StoppedConversionOfAnOlderRecording) {
    const std::string audio = Audio();
    V4Header h;
    h.comment = "older call";
    const Outcome o = Run(
        h.Bytes() + audio, [](ZelFile& file) { file.SetTime(1700000000); }, audio);
    Report("older recording converted on its first save", o);
    EXPECT_GT(o.stopPoints, 2);
}

}  // namespace
