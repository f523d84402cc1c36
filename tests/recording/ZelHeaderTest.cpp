/*
 * Checks the header side of ZelFile: typed getters and setters, the XML text that Save writes,
 * creation of new recordings and the conversion rules for generation-4 headers. The first fixture
 * wraps attribute text in a small generation-6 file, while the second writes a V4Header and
 * installs the default direction rules before it opens anything. Tests of saving close the file
 * and open it again, so that they compare what reached the disk and not what the object still
 * holds in memory. The last test looks at the table of built-in call fields and needs no
 * recording.
 */
#include <ctime>

#include "ZelTestBase.h"
#include "direction/DirectionRules.h"
#include "recording/ZelBuiltInFields.h"

namespace {

using namespace fixture;

// 160 bytes are already a multiple of 16, so the chunk carries no padding.
const std::string kWave = Chunk("WAVE", std::string(160, '\x55'));

class ZelHeaderTest : public ZelTest {
protected:
    // The attributes go into the XML unescaped, so a caller writes &lt; for "<". The file name is
    // fixed: a second call in the same test overwrites the first file.
    std::string V6File(const std::string& attributes, const std::string& comment = "") {
        return Write(V6({Chunk("HDR1", HeaderXml("format=\"7\" " + attributes, comment)), kWave}));
    }
};

TEST_F(ZelHeaderTest, GettersGiveDefaultsForMissingAndUnreadableValues) {
    ZelFile file;
    // Each attribute breaks a different rule: trailing letters, a minus sign on an unsigned field,
    // and 4294967296, one more than 32 bits can hold, read as 0. Spaces around a number are
    // accepted, so " 42 " gives 42.
    ASSERT_TRUE(
        file.Open(V6File("time=\"12x\" duration=\"-5\" ring_time=\" 42 \" "
                         "call_type=\"4294967296\" important=\"1\" silenced=\"yes\" "
                         "caller_id=\"&lt;555\" DIRECTION=\"outgoing\"")));
    EXPECT_EQ(file.GetTime(), 0);
    EXPECT_EQ(file.GetDuration(), 0u);
    EXPECT_EQ(file.GetRingTime(), 42u);
    EXPECT_EQ(file.GetCallType(), 0u);
    EXPECT_EQ(file.GetImportant(), 1u);
    EXPECT_FALSE(file.IsSilenced());
    EXPECT_EQ(file.GetCallerID(), "<555");
    EXPECT_TRUE(file.IsOutgoing());  // names ignore case
    EXPECT_FALSE(file.IsIncoming());
    // A missing "complete" counts as incomplete, so a recording has to be marked finished
    // explicitly.
    EXPECT_TRUE(file.IsIncomplete());  // no "complete" at all
    EXPECT_EQ(file.GetTerminalID(), "");
    EXPECT_EQ(file.GetComment(), "");
    EXPECT_EQ(file.GetHeaderI64("Header.<xmlattr>.nothing", -7), -7);

    // Only "true" and "1" in exactly this form count as true; "TRUE" and an empty value are false.
    const std::pair<const char*, bool> booleans[] = {
        {"true", true}, {"1", true}, {"false", false}, {"0", false}, {"TRUE", false}, {"", false}};
    for (const auto& [text, expected] : booleans) {
        ZelFile other;
        ASSERT_TRUE(other.Open(Write(
            V6({Chunk("HDR1", HeaderXml(std::string("silenced=\"") + text + "\" complete=\"1\"")),
                kWave}),
            "bool.zel")));
        EXPECT_EQ(other.IsSilenced(), expected) << text;
        EXPECT_FALSE(other.IsIncomplete());
    }
}

// Equal values leave the header clean; a change marks it dirty but reaches the file only
// through Save.
TEST_F(ZelHeaderTest, SettersWriteOnlyChangedValuesAndOnlyOnSave) {
    const std::string path = V6File(
        "important=\"1\" complete=\"0\" caller_id=\"201\" direction=\"incoming\" "
        "silenced=\"1\"",
        "note");
    const std::string before = ReadWholeFile(path);
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    // Setters compare with the value a getter would return, not with the stored text:
    // SetSilenced(true) finds "1" and changes nothing, and an empty system equals a missing one.
    file.SetImportant(1);
    file.SetIncomplete(true);
    file.SetCallerID("201");
    file.SetIncoming();
    file.SetSilenced(true);
    file.SetComment("note");
    file.SetDuration(0);  // missing reads as 0: nothing to change
    file.SetSystem("");
    EXPECT_FALSE(file.IsHeaderDirty());
    // Save on a clean generation-6 header reports success and leaves the file as it was, byte for
    // byte.
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(ReadWholeFile(path), before);

    file.SetImportant(0);
    file.SetIncomplete(false);
    file.SetOutgoing();
    file.SetComment("changed");
    file.SetHeaderI64("Header.<xmlattr>.time", -1);
    EXPECT_TRUE(file.IsHeaderDirty());
    EXPECT_TRUE(file.Close(true));  // a header edit alone does not save
    EXPECT_EQ(ReadWholeFile(path), before);

    // The edits went with the closed object, so they are all made again on a fresh open, this time
    // with a Save behind them.
    ASSERT_TRUE(file.Open(path));
    file.SetImportant(0);
    file.SetIncomplete(false);
    file.SetOutgoing();
    file.SetComment("changed");
    file.SetHeaderI64("Header.<xmlattr>.time", -1);
    ASSERT_TRUE(file.Save());
    file.Close(false);

    ZelFile reread;
    ASSERT_TRUE(reread.Open(path));
    EXPECT_EQ(reread.GetImportant(), 0u);
    EXPECT_FALSE(reread.IsIncomplete());
    // The file stores the opposite of what the setter is called: SetIncomplete(false) is written
    // as complete="1".
    EXPECT_EQ(reread.GetHeaderText("Header.<xmlattr>.complete"), "1");
    EXPECT_TRUE(reread.IsOutgoing());
    EXPECT_EQ(reread.GetComment(), "changed");
    // Time is signed, so -1 survives the round trip, whereas a negative duration reads as 0.
    EXPECT_EQ(reread.GetTime(), -1);
    EXPECT_EQ(reread.GetCallerID(), "201");
}

// A name that XML cannot carry would make the whole header unreadable after the save.
TEST_F(ZelHeaderTest, UnwritableNamesAreLoggedAndDropped) {
    const std::string path = V6File("important=\"1\"");
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    // The four names fail in different ways: a space, an empty step in the path, an empty path,
    // and a digit as first character.
    for (const char* bad : {"Header.<xmlattr>.bad name", "Header..x", "", "Header.<xmlattr>.1st"}) {
        // Cleared on each pass, so that the message of the previous name cannot satisfy the check
        // below.
        LastLogLine().clear();
        file.SetHeaderText(bad, "v");
        EXPECT_FALSE(file.IsHeaderDirty()) << bad;
        // rfind with position 0 tests for a prefix: the result is 0 only when the line starts with
        // this text.
        EXPECT_EQ(LastLogLine().rfind("*** ERROR *** ZelFileV6: Ptree error: ", 0), 0u) << bad;
    }
    // Hyphens, digits and underscores are fine after the first character, so this name is kept and
    // read back.
    file.SetHeaderU32("Header.<xmlattr>.x-ok_2", 7);
    EXPECT_TRUE(file.IsHeaderDirty());
    ASSERT_TRUE(file.Save());
    file.Close(false);
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetHeaderU32("Header.<xmlattr>.x-ok_2"), 7u);
}

// The header text is a declaration, a line break and the top-level nodes side by side; nodes
// this system does not know survive a save.
TEST_F(ZelHeaderTest, HeaderXmlKeepsTopLevelNodesSideBySide) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Header time=\"5\" format=\"7\"/>"
        "<Comment>a &amp; b</Comment><Vendor><Extra k=\"1\">x</Extra></Vendor>";
    const std::string path = Write(V6({Chunk("HDR1", xml), kWave}));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetComment(), "a & b");
    // A change is needed here, since Save leaves a file with a clean header alone and the XML
    // would never be written anew.
    file.SetImportant(1);
    ASSERT_TRUE(file.Save());
    file.Close(false);

    std::vector<uint8_t> hdr;
    ASSERT_TRUE(file.Open(path));
    file.GetChunkData("HDR1", hdr);
    const std::string text = Str(hdr);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Header ", 0), 0u) << text;
    // Looks for a second line break after the one behind the declaration; there must be none, so
    // the nodes are written without indentation.
    EXPECT_EQ(text.find("\n", text.find('\n') + 1), std::string::npos) << text;
    EXPECT_NE(
        text.find("important=\"1\"/><Comment>a &amp; b</Comment><Vendor><Extra k=\"1\">x</Extra>"),
        std::string::npos)
        << text;
}

// The reader takes a CDATA section outside every element as text of no element; written back
// as it was, it left a header no open could read, and the recording with it.
TEST_F(ZelHeaderTest, TextOutsideEveryElementIsDroppedSoTheSavedHeaderReadsAgain) {
    const std::string header = "<Header time=\"5\" format=\"7\"/>";
    const std::string comment = "<Comment>c</Comment>";
    const std::string stray = "<![CDATA[stray]]>";
    // The stray text stands before, between and after the top-level elements, as each position
    // could be handled differently on reading.
    const std::string texts[] = {stray + header + comment, header + stray + comment,
                                 header + comment + stray};
    for (const std::string& xml : texts) {
        const std::string path = Write(V6({Chunk("HDR1", xml), kWave}));
        ZelFile file;
        ASSERT_TRUE(file.Open(path)) << xml;
        // Marks the header dirty, which makes Save write the XML again and puts the dropping of
        // the stray text to the test.
        file.SetImportant(1);
        ASSERT_TRUE(file.Save()) << xml;
        file.Close(false);

        ASSERT_TRUE(file.Open(path)) << xml;
        EXPECT_EQ(file.GetImportant(), 1u) << xml;
        EXPECT_EQ(file.GetComment(), "c") << xml;
        std::vector<uint8_t> hdr;
        file.GetChunkData("HDR1", hdr);
        EXPECT_EQ(Str(hdr).find("stray"), std::string::npos) << Str(hdr);
    }
}

TEST_F(ZelHeaderTest, CreateMakesANewRecordingThatOpensAgain) {
    const std::string path = dir.File("new.zel");
    std::vector<int16_t> samples(800);
    // A sawtooth from -10000 to 9500 that repeats every 40 samples. The subtraction runs in size_t
    // and wraps below zero; the cast to 16 bits brings the negative value back.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i % 40) * 500 - 10000);
    {
        // The object goes out of scope before the path is opened again, so the second open sees
        // only what Save left on disk.
        ZelFile file;
        ASSERT_TRUE(file.Create(path));
        file.SetFormat(kFormatMuLaw);
        file.SetTime(1700000000);
        file.SetCallerID("2125551234");
        ASSERT_TRUE(file.SetAudio(samples));
        ASSERT_TRUE(file.Save());
    }
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetLoadedGeneration(), 6);
    EXPECT_EQ(file.GetChunkNames(), (std::vector<std::string>{"HDR1", "WAVE"}));
    EXPECT_EQ(file.GetCallerID(), "2125551234");
    std::vector<int16_t> decoded;
    ASSERT_TRUE(file.GetAudio(decoded));
    // Just the count is compared, because mu-law is lossy and the decoded samples need not equal
    // the originals.
    EXPECT_EQ(decoded.size(), samples.size());
    file.Close(false);

    ZelFile again;
    EXPECT_FALSE(again.Create(path));  // never over an existing file
    EXPECT_NE(LastLogLine().find("Create - file exists"), std::string::npos);
    // The refused Create must not have truncated or emptied the recording that was there.
    EXPECT_EQ(ReadWholeFile(path).substr(0, 4), "ZEL6");

    // The encryption policy applies to new recordings as to any other.
    Keys({"secret"}, "secret", 3);
    const std::string encrypted = dir.File("enc.zel");
    {
        ZelFile file2;
        ASSERT_TRUE(file2.Create(encrypted));
        file2.SetFormat(kFormatALaw);
        ASSERT_TRUE(file2.SetAudio(samples));
        ASSERT_TRUE(file2.Save());
    }
    // With the store emptied the open has to fail, which proves that the new file was really
    // encrypted under mode 3 and not just accepted with the pass phrase set.
    Keys({}, "", 0);
    EXPECT_EQ(OpenError(encrypted), "Decryption error");
    Keys({"secret"}, "", 0);
    ZelFile reread;
    ASSERT_TRUE(reread.Open(encrypted));
    EXPECT_EQ(reread.GetReadPassPhrase(), "secret");
    EXPECT_EQ(reread.GetChunkNames(), (std::vector<std::string>{"HDR1", "ENC1", "WAVE"}));
}

TEST_F(ZelHeaderTest, FirstRecordingObjectInstallsTheDefaultDirectionRules) {
    // Starts from an empty list, because an earlier test may have left rules behind. Constructing
    // a ZelFile is enough to fill it; no file has to be opened.
    GlobalDirectionRules::Replace({});
    { ZelFile file; }
    const DirectionRuleList installed = GlobalDirectionRules::Copy();
    EXPECT_EQ(installed.size(), DefaultDirectionRules().size());
    EXPECT_EQ(GlobalDirectionRules::Classify("1234", 9), kDirectionInternal);
}

// Fixture for converting old headers under the default direction rules. Set these before the first
// open, as conversion asks them for the direction; OpenV4 gives each file a number, so several can
// be written in one test.
class ZelV4ConversionTest : public ZelTest {
protected:
    void SetUp() override {
        ZelTest::SetUp();
        GlobalDirectionRules::Replace(DefaultDirectionRules());
    }
    // Opens a generation-4 file made of the header and `audioBytes` bytes of audio.
    bool OpenV4(ZelFile& file, const V4Header& h, size_t audioBytes = 0) {
        const std::string path = Write(h.Bytes() + std::string(audioBytes, '\x11'),
                                       "v4-" + std::to_string(++n) + ".zel");
        return file.Open(path);
    }
    int n = 0;
};

// Shows three independent rules. The time shift follows the exact name in the old header, even
// when that name is then stored empty. A name with a space or a hyphen is dropped whole, not
// trimmed. Ring times 1 to 359 are kept at both ends of the range, while 0 and 360 leave no
// attribute.
TEST_F(ZelV4ConversionTest, TimeZoneSystemNameAndRingTimeRules) {
    // The table below reads timezone, which has its proper value only after this call.
    tzset();
    struct Case {
        std::string system;
        uint32_t ringTime;
        int64_t shift;
        const char* storedSystem;
        const char* storedRing;
    } const cases[] = {
        {"Pulse Ledger", 360, timezone, "", "(none)"},  // local time; the space empties the name
        {"TBwQA", 359, timezone, "TBwQA", "359"},
        {"RDQA", 0, timezone, "RDQA", "(none)"},
        {"TBWQA", 1, 0, "TBWQA", "1"},  // the names are matched exactly
        {"Rec-1", 30, 0, "", "30"},
        {"", 30, 0, "", "30"},
    };
    for (const auto& c : cases) {
        V4Header h;
        h.system = c.system;
        h.ringTime = c.ringTime;
        h.startTime = 1400000000;
        ZelFile file;
        ASSERT_TRUE(OpenV4(file, h)) << c.system;
        EXPECT_EQ(file.GetTime(), 1400000000 + c.shift) << c.system;
        EXPECT_EQ(file.GetSystem(), c.storedSystem) << c.system;
        EXPECT_EQ(file.GetHeaderText("Header.<xmlattr>.ring_time", "(none)"), c.storedRing)
            << c.system;
        // Converting an old header does not count as an edit.
        EXPECT_FALSE(file.IsHeaderDirty());
    }
}

// The estimate is samples divided by 8000, rounded down. Formats 6 and 7 have one sample per byte,
// so 16000 bytes give 2 s and 7999 give 0. For format 49, 500 frames of 33 bytes with 160 samples
// each make 80000 samples, or 10 s; 50400 samples make 6.3, stored as 6. A stored duration of 3
// wins over the 10 s of audio behind it.
TEST_F(ZelV4ConversionTest, DurationIsEstimatedOnlyForHeaderFormat4WithoutOne) {
    struct Case {
        uint32_t headerFormat, audioFormat, duration;
        size_t audioBytes;
        uint32_t expected;
        uint32_t headerLength = 1440;
    } const cases[] = {
        {4, 7, 0, 80000, 10},     {4, 6, 0, 16000, 2}, {4, 17, 0, 256 * 100, 6},  // 50400 samples
        {4, 49, 0, 33 * 500, 10}, {4, 7, 3, 80000, 3}, {3, 7, 0, 80000, 0},      {4, 7, 0, 7999, 0},
        {4, 7, 0, 7000, 0, 100},  // a short stored length still puts the audio at 1440
    };
    for (const auto& c : cases) {
        V4Header h;
        h.headerFormat = c.headerFormat;
        h.audioFormat = c.audioFormat;
        h.duration = c.duration;
        // In the last case 7000 bytes of audio give 0 s. Had the loader counted from offset 100,
        // the 1340 header bytes after it would have raised the total to 8340 and the result to 1.
        h.headerLength = c.headerLength;
        ZelFile file;
        ASSERT_TRUE(OpenV4(file, h, c.audioBytes));
        EXPECT_EQ(file.GetDuration(), c.expected) << c.audioFormat << " " << c.audioBytes;
    }
    V4Header unsupported;
    unsupported.audioFormat = 1;
    ZelFile file;
    EXPECT_FALSE(OpenV4(file, unsupported, 100));
    // The loaded generation stays 0 after a failed open, so it does not claim a format that was
    // never read.
    EXPECT_EQ(file.GetLoadedGeneration(), 0);
}

// The system information line splits the old comment. What stands before it is kept without
// trailing white space, and what follows is searched for a bookmark and the silence sentence and
// then dropped. Without that line the whole text stays as it is, including any bookmark tags in
// it.
TEST_F(ZelV4ConversionTest, CommentMarkersBecomeBookmarksSilenceAndATrimmedComment) {
    const std::string info = "### System information do no edit! ###";
    struct Case {
        std::string comment;
        const char* expected;
        bool silenced;
        const char* bookmark;  // "start-end" of the one bookmark, "" for none
    } const cases[] = {
        {"Word   \r\n" + info + " more text", "Word", false, ""},
        {info + "<bookmark><bstart>8000<bend>16000</bookmark>", "", false, "8000-16000"},
        {"keep <bookmark><bstart>9<bend>9</bookmark>", "keep <bookmark><bstart>9<bend>9</bookmark>",
         false, ""},
        {"\t\v\f" + info, "", false, ""},
        {"a\n" + info + "Call contains inserted silence", "a", true, ""},
        {"<bstart>1<bend>5<bookmark></bookmark>", "<bstart>1<bend>5<bookmark></bookmark>", false,
         ""},
        {"plain", "plain", false, ""},
    };
    for (const auto& c : cases) {
        V4Header h;
        h.comment = c.comment;
        ZelFile file;
        ASSERT_TRUE(OpenV4(file, h));
        EXPECT_EQ(file.GetComment(), c.expected) << c.comment;
        EXPECT_EQ(file.IsSilenced(), c.silenced) << c.comment;
        const ZelHeaderTree tree = file.GetHeaderTree();
        // Joins both ends as "8000-16000". Without a bookmark both parts are empty and the result
        // is ""; a bookmark that lacks its attributes would give "-" and so fail the comparison.
        const std::string mark =
            tree.get("Bookmarks.Bookmark.<xmlattr>.start", std::string()) +
            (tree.get_child_optional("Bookmarks.Bookmark")
                 ? "-" + tree.get("Bookmarks.Bookmark.<xmlattr>.end", std::string())
                 : "");
        EXPECT_EQ(mark, c.bookmark) << c.comment;
    }
}

// The default rules weigh the number and the call type, and a leading "<" or ">" never reaches the
// stored caller id. An id without a marker is stored unchanged, and an empty one still gets a
// direction.
TEST_F(ZelV4ConversionTest, CallerIdLosesItsMarkerAndDirectionFollowsTheRules) {
    struct Case {
        std::string callerId;
        uint32_t callType;
        const char* direction;
        const char* stored;
    } const cases[] = {
        {">2125551234", 0, "incoming", "2125551234"},
        {"<2125551234", 3, "outgoing", "2125551234"},
        {">1234", 0, "", "1234"},  // internal: no direction
        {"18005551234", 2, "outgoing", "18005551234"},
        {"", 5, "incoming", ""},
    };
    for (const auto& c : cases) {
        V4Header h;
        h.callerId = c.callerId;
        h.callType = c.callType;
        // The old header flags an unfinished call, while the new one stores "complete", so the
        // conversion has to turn the value round.
        h.incomplete = 1;
        ZelFile file;
        ASSERT_TRUE(OpenV4(file, h));
        // A missing attribute reads as "" here, which is how the internal call in the third case
        // shows that it has no direction.
        EXPECT_EQ(file.GetHeaderText("Header.<xmlattr>.direction"), c.direction) << c.callerId;
        EXPECT_EQ(file.GetCallerID(), c.stored);
        EXPECT_EQ(file.GetCallType(), c.callType);
        EXPECT_TRUE(file.IsIncomplete());
    }
}

// Positions matter as much as texts, because the table order is the display order: a field added
// in the middle moves the later ones and breaks the indexed checks.
TEST(ZelBuiltInFieldsTest, TableInDisplayOrderWithItsTexts) {
    const auto& fields = BuiltInCallFields();
    // ASSERT and not EXPECT, so that a shorter table ends the test before fields[13] is read past
    // its end.
    ASSERT_EQ(fields.size(), 21u);
    EXPECT_EQ(fields.front().display, "Encrypted");
    EXPECT_EQ(fields.front().key, "Header.<xmlattr>.encrypted");
    // Not all keys are header paths: this one and "Bookmark" have another form, so code that uses
    // the table cannot pass each key to the header getters.
    EXPECT_EQ(fields[3].key, "[N001]");
    EXPECT_EQ(fields[3].display, "Notes");
    EXPECT_EQ(fields[13].display, "Bookmarks");
    EXPECT_EQ(fields[13].key, "Bookmark");
    EXPECT_EQ(fields.back().display, "File Size");
    for (const auto& field : fields)
        EXPECT_FALSE(field.display.empty()) << field.textId;
}

}  // namespace
