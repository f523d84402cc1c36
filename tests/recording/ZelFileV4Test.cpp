/*
 * Checks how ZelFile reads generation-4 recordings and turns them into the generation-6 layout
 * when saved. A test fills a V4Header, writes its bytes and some audio to a temporary folder,
 * opens the result and compares the converted header tree and raw audio; the conversion tests then
 * save and open the file again. Encrypted input is put together from V4Prefix and Encrypt, with
 * the pass phrases set through Keys before the open. Direction rules and the key store are shared
 * by the whole process, so the fixture resets both after a test.
 */
#include <ctime>
#include <tuple>

#include "ZelTestBase.h"
#include "direction/DirectionRules.h"

namespace {

using namespace fixture;

// The pattern takes on all 256 byte values before it repeats, because 31 is odd: a[0] is 7 and
// a[8] is 255. Audio that comes back shifted by a few bytes or altered no longer compares equal.
std::string Audio(size_t n) {
    std::string a(n, '\0');
    for (size_t i = 0; i < n; ++i)
        a[i] = static_cast<char>(i * 31 + 7);
    return a;
}

// Falls back to "(none)" so that a missing attribute can be told from one that is stored empty.
std::string Attr(const ZelFile& file, const std::string& name) {
    return file.GetHeaderTree().get<std::string>("Header.<xmlattr>." + name, "(none)");
}

class ZelV4Test : public ZelTest {
protected:
    // The rule list outlives the test object, and the base class clears just the keys and the log
    // callback, so the list is emptied here.
    void TearDown() override {
        GlobalDirectionRules::Replace({});
        ZelTest::TearDown();
    }
    // Rules that answer `result` for every call.
    static void AlwaysAnswer(int result) {
        // Replace swaps the whole list, so no default rule is left to answer instead. Call this
        // before Open, since the direction is worked out while the old header is converted.
        DirectionRule rule;
        rule.kind = 79;
        rule.result = result;
        GlobalDirectionRules::Replace({rule});
    }
};

// Conversion takes place inside Open and leaves the header clean, yet Save still rewrites the file
// as generation 6. The second half therefore reads the same values from the new layout, not from
// the old header.
TEST_F(ZelV4Test, PlainFileConvertsItsHeaderAndAudio) {
    V4Header h;
    h.headerFormat = 4;
    h.audioFormat = 7;
    h.important = 1;
    h.callerId = ">5551234";
    h.callType = 9;
    // The text before the system information line is kept without its trailing spaces and line
    // break, which gives "Word". The bookmark and the silence sentence behind that line become
    // entries of their own.
    h.comment =
        "Word   \r\n### System information do no edit! ### <bookmark><bstart>80 "
        "<bend>1600</bookmark> Call contains inserted silence";
    h.startTime = 1600000000;
    h.duration = 0;  // estimated from the audio: 80,000 mu-law bytes = 10 s
    // A ring time of 360 is left out on conversion: the attribute is absent, not 0.
    h.ringTime = 360;
    h.terminalId = "201";
    h.system = "Rec01";
    AlwaysAnswer(5);
    const std::string audio = Audio(80000);
    const std::string path = Write(h.Bytes() + audio);

    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetLoadedGeneration(), 4);
    EXPECT_FALSE(file.IsEncrypted());
    EXPECT_FALSE(file.IsHeaderDirty());
    EXPECT_EQ(Attr(file, "format"), "7");
    EXPECT_EQ(Attr(file, "important"), "1");
    EXPECT_EQ(Attr(file, "caller_id"), "5551234");
    EXPECT_EQ(Attr(file, "direction"), "incoming");
    EXPECT_EQ(Attr(file, "ring_time"), "(none)");
    EXPECT_EQ(Attr(file, "terminal_id"), "201");
    EXPECT_EQ(Attr(file, "time"), "1600000000");
    EXPECT_EQ(Attr(file, "duration"), "10");
    EXPECT_EQ(Attr(file, "complete"), "1");
    EXPECT_EQ(Attr(file, "system"), "Rec01");
    EXPECT_EQ(Attr(file, "silenced"), "true");
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("Comment"), "Word");
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("Bookmarks.Bookmark.<xmlattr>.start"), "80");
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("Bookmarks.Bookmark.<xmlattr>.end"), "1600");
    std::vector<uint8_t> raw;
    file.GetRawAudio(raw);
    EXPECT_EQ(Str(raw), audio);

    ASSERT_TRUE(file.Save());
    file.Close(false);
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetLoadedGeneration(), 6);
    EXPECT_EQ(file.GetChunkNames(), (std::vector<std::string>{"HDR1", "WAVE"}));
    EXPECT_EQ(Attr(file, "caller_id"), "5551234");
    file.GetRawAudio(raw);
    EXPECT_EQ(Str(raw), audio);
    const std::string saved = ReadWholeFile(path);
    // The explicit length of 8 keeps the four zero bytes; a plain literal would end at the first
    // of them.
    EXPECT_EQ(saved.substr(0, 8), std::string("ZEL6\0\0\0\0", 8));
}

// The caller id starts with the same "<" in each case while the stored direction changes with the
// rule's answer, so the marker alone does not decide the direction.
TEST_F(ZelV4Test, DirectionComesFromTheRulesAndTheMarkerIsDropped) {
    const std::pair<int, const char*> cases[] = {
        {2, "incoming"}, {5, "incoming"}, {3, "outgoing"}, {7, "outgoing"}, {4, "(none)"}};
    int n = 0;
    for (const auto& [result, direction] : cases) {
        AlwaysAnswer(result);
        V4Header h;
        h.callerId = "<201";
        const std::string path = Write(h.Bytes(), "dir" + std::to_string(n++) + ".zel");
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_EQ(Attr(file, "direction"), direction) << result;
        EXPECT_EQ(Attr(file, "caller_id"), "201");
    }
}

// The stored header length is not simply believed. Header format 1 puts the audio at 1176 even
// with 9999 in the field, and 100 is raised to 1440, while 1500 is followed. The word AUDIO comes
// back whole only if the loader picks the offset the test used.
TEST_F(ZelV4Test, HeaderLengthAndSystemRules) {
    struct Case {
        uint32_t headerFormat, headerLength;
        std::string system;
        uint32_t audioStart;
        int64_t timeShift;
        const char* storedSystem;
    };
    // Needed before the table is built: tzset fills in timezone, the seconds west of UTC, for
    // example 18000 at UTC-5.
    tzset();
    const Case cases[] = {
        // The name lies beyond a 1176-byte header.
        {1, 9999, "AB12", 1176, 0, ""},
        {2, 100, "Pulse Ledger", 1440, timezone, ""},
        {3, 1500, "RDQA", 1500, timezone, "RDQA"},
        {4, 1440, "rdqa", 1440, 0, "rdqa"},
        {2, 1440, "Caf\xC3\xA9", 1440, 0, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        V4Header h;
        h.headerFormat = c.headerFormat;
        h.headerLength = c.headerLength;
        h.system = c.system;
        h.startTime = 1000000;
        h.duration = 5;
        std::string bytes = h.Bytes();
        // Bytes() gives 1440 bytes. The first case is cut to 1176, which removes the system name
        // at 1312, and the third is filled with zeros up to 1500.
        bytes.resize(c.audioStart, '\0');
        const std::string path = Write(bytes + "AUDIO", "len" + std::to_string(n++) + ".zel");
        ZelFile file;
        ASSERT_TRUE(file.Open(path)) << c.system;
        std::vector<uint8_t> raw;
        file.GetRawAudio(raw);
        EXPECT_EQ(Str(raw), "AUDIO") << c.system;
        EXPECT_EQ(file.GetTime(), 1000000 + c.timeShift) << c.system;
        EXPECT_EQ(Attr(file, "system"), c.storedSystem) << c.system;
        EXPECT_EQ(Attr(file, "duration"), "5");
    }
    V4Header unsupported;
    // Audio format 8 is not accepted for a generation-4 file, so the error that comes out is the
    // v6 loader's.
    unsupported.audioFormat = 8;
    EXPECT_EQ(OpenError(Write(unsupported.Bytes(), "fmt.zel")),
              "LoadChunkInfo - not a zel v6 file");
}

// A cut older file was once read with zeroed fields; now it says what is missing.
TEST_F(ZelV4Test, FileCutInsideItsHeaderNamesWhatIsMissing) {
    V4Header h;
    const std::string whole = h.Bytes();
    V4Header older;
    older.headerFormat = 1;
    // Eight bytes hold just headerFormat and headerLength, and that is already enough to get the
    // generation-4 message. Header format 1 is measured against 1176 bytes. A file of exactly 1440
    // bytes opens although it has no audio.
    for (const auto& [bytes, size, error] :
         std::vector<std::tuple<std::string, size_t, std::string>>{
             {whole, 8, "LoadV4 - the file ends inside its call header (8 of 1440 bytes)"},
             {whole, 9, "LoadV4 - the file ends inside its call header (9 of 1440 bytes)"},
             {whole, 1439, "LoadV4 - the file ends inside its call header (1439 of 1440 bytes)"},
             {older.Bytes(), 1175,
              "LoadV4 - the file ends inside its call header (1175 of 1176 bytes)"},
             {whole, 1440, ""}})
        EXPECT_EQ(OpenError(Write(bytes.substr(0, size), "cut.zel")), error) << size;
}

// An encrypted older file: prefix, header encrypted as one segment, audio in 66,560-byte
// segments. Saved under a current pass phrase it becomes HDR1, ENC1, WAVE.
TEST_F(ZelV4Test, EncryptedFileOpensAndConvertsUnderTheCurrentPassPhrase) {
    V4Header h;
    h.audioFormat = 6;
    h.comment = "old encrypted";
    // The audio spans two segments, 66560 and 3440 bytes. The second starts again from a zero IV,
    // so a reader that carried the chain across the boundary would get its first block wrong.
    const std::string audio = Audio(70000);
    const std::string key = KeyString("legacy").substr(0, 32);
    const std::string path = Write(V4Prefix("legacy", 2) + Encrypt(key, 2, h.Bytes(), 66560) +
                                   Encrypt(key, 2, audio, 66560).substr(0, audio.size()));

    // The pass phrase on offer does not fit. IsEncrypted still answers true after the failed open.
    Keys({"other"}, "", 0);
    EXPECT_EQ(OpenError(path), "decryption error");
    ZelFile failed;
    EXPECT_FALSE(failed.Open(path));
    EXPECT_TRUE(failed.IsEncrypted());

    Keys({"other", "legacy"}, "cur", 0);
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    // The pass phrase that opened the file has moved to the front of the list.
    EXPECT_EQ(ZelKeyStore::Get().GetDecryptionPassPhrases(),
              (std::vector<std::string>{"legacy", "other"}));
    EXPECT_TRUE(file.IsEncrypted());
    // Empty although the file was encrypted; the name of the pass phrase shows up only after the
    // saved generation-6 file is read below.
    EXPECT_EQ(file.GetReadPassPhrase(), "");
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("Comment"), "old encrypted");
    std::vector<uint8_t> raw;
    file.GetRawAudio(raw);
    ASSERT_EQ(raw.size(), audio.size());
    // 70000 is not a whole number of blocks: the last 70000 mod 16 bytes stay as stored.
    EXPECT_EQ(Str(raw).substr(0, 69984), audio.substr(0, 69984));

    ASSERT_TRUE(file.Save());
    file.Close(false);
    // "legacy" is gone from the store, so this open works only if Save encrypted everything anew
    // under "cur".
    Keys({"cur"}, "", 0);
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetChunkNames(), (std::vector<std::string>{"HDR1", "ENC1", "WAVE"}));
    EXPECT_EQ(file.GetReadPassPhrase(), "cur");
    file.GetRawAudio(raw);
    EXPECT_EQ(Str(raw).substr(0, 69984), audio.substr(0, 69984));
}

// Without a current pass phrase, the modes that keep existing encryption once wrote an
// encrypted older file in plain at its first save (a file-log line is enough); they keep it
// under the pass phrase that opened it, as they do for a newer file.
TEST_F(ZelV4Test, EncryptedFileSavedWithoutACurrentPassPhraseFollowsThePolicy) {
    V4Header h;
    h.audioFormat = 6;
    h.comment = "old encrypted";
    // 4096 is a whole number of 16-byte blocks, so Encrypt adds no padding and the audio can be
    // compared in full.
    const std::string audio = Audio(4096);
    const std::string key = KeyString("legacy").substr(0, 32);
    const std::string bytes =
        V4Prefix("legacy", 2) + Encrypt(key, 2, h.Bytes(), 66560) + Encrypt(key, 2, audio, 66560);
    const struct {
        int mode;
        bool encrypted;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        const std::string label = "mode " + std::to_string(c.mode);
        const std::string path = Write(bytes, "mode" + std::to_string(c.mode) + ".zel");
        Keys({"other", "legacy"}, "", c.mode);
        {
            // The inner block ends the ZelFile before the bytes on disk are examined.
            ZelFile file;
            ASSERT_TRUE(file.Open(path)) << label;
            ASSERT_TRUE(file.AddLogEntry("played")) << label;
        }
        const std::string saved = ReadWholeFile(path);
        EXPECT_EQ(saved.find("old encrypted") == std::string::npos, c.encrypted) << label;
        EXPECT_EQ(saved.find(audio) == std::string::npos, c.encrypted) << label;

        // Without pass phrases only a file saved in plain opens. With "legacy" both kinds open,
        // which shows that the kept encryption uses the old pass phrase.
        Keys({}, "", 0);
        EXPECT_EQ(OpenError(path).empty(), !c.encrypted) << label;
        Keys({"legacy"}, "", 0);
        ZelFile file;
        ASSERT_TRUE(file.Open(path)) << label;
        EXPECT_EQ(file.IsEncrypted(), c.encrypted) << label;
        std::vector<uint8_t> raw;
        file.GetRawAudio(raw);
        EXPECT_EQ(Str(raw), audio) << label;
        EXPECT_EQ(file.GetComment(), "old encrypted") << label;
    }
}

TEST_F(ZelV4Test, DamagedEncryptionPrefixes) {
    V4Header h;
    const std::string key = KeyString("legacy").substr(0, 32);
    std::string prefix = V4Prefix("legacy", 2);
    // The key starts at offset 8, so this is its 13th byte. The file is then not taken as
    // encrypted at all and ends with the v6 message.
    prefix[20] = 'a';  // a key byte without its high bit: not a valid prefix
    EXPECT_EQ(OpenError(Write(prefix + Encrypt(key, 2, h.Bytes(), 66560), "bit.zel")),
              "LoadChunkInfo - not a zel v6 file");

    Keys({"legacy"}, "", 0);
    V4Header shortHeader;
    shortHeader.headerLength = 1176;  // an encrypted header must be whole
    EXPECT_EQ(OpenError(Write(V4Prefix("legacy", 2) + Encrypt(key, 2, shortHeader.Bytes(), 66560),
                              "short.zel")),
              "decryption error");
    // Forty bytes hold both numbers and the whole 32-byte key, but not the 8 zero bytes that
    // complete the prefix.
    EXPECT_EQ(OpenError(Write(V4Prefix("legacy", 2).substr(0, 40), "cut.zel")), "decryption error");
}

}  // namespace
