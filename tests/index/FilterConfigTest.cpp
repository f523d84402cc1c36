/*
 * Checks how call filters are saved to and loaded from XML: the round trip, the exact text of a
 * file, defaults and precedence in hand-written files, and the refusal of bad ones. In a filter,
 * -1 stands for a number or flag that is not set, so 0 is a real value that has to survive. Load
 * replaces the stored fields as a whole, which the cases show by loading into filters that already
 * hold other values. Results are judged by comparing fields and by the log lines that Load and
 * Save write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "index/ZelFilterConfig.h"
#include "tests/support/TempDir.h"

namespace {

class FilterConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures the fixture, so TearDown has to detach it before gtest destroys
        // the object.
        MainLog()->SetLineCallback([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { MainLog()->SetLineCallback({}); }

    // Compares complete lines, so the expected text must include the closing newline.
    bool Logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Loads a file written from the given XML text.
    bool LoadText(const std::string& xml, ZelFilterConfig& config) {
        const std::string path = dir.File("filter.xml");
        // The same file is overwritten by each call, so a test sees just the text it passed last.
        WriteWholeFile(path, xml);
        return config.Load(path);
    }

    TempDir dir;
    std::vector<std::string> log;
};

// A filter with every field away from "any", the flags mixing true and false.
ZelFilterConfig FullFilter() {
    // Caller id uses a match and dialled id a mask, so both forms are stored once. The extension
    // mask stays unset because exact names take its place in the file.
    ZelFilterConfig config;
    config.name = "Sales desk";
    // The ampersand and angle brackets have to be escaped in XML, and the second name needs more
    // than ASCII, so both test the encoding in each direction.
    config.folders = {"/rec/sales & <support>", "/rec/Ünïcode"};
    config.recursive = true;
    config.fileMask = "2024*_?.zel";
    config.callDirection = ZelFilterConfig::kOutgoing;
    // Type 10 is the one that stores both instants, so neither gets lost in the round trip.
    config.timeFrameType = 10;
    config.timeFrameFrom = 1709251200;
    config.timeFrameTo = 4102444800;  // past 2038
    config.exactExtensions = {"101", "Desk \"4\""};
    config.callerIdMatch = "o'brien";
    config.dialledIdMask = "555*";
    // A lower limit of 0 has to come back as 0 and must not be mistaken for "not set", which is
    // -1.
    config.ringTimeMin = 0;
    config.ringTimeMax = 30;
    config.durationMin = 10;
    config.durationMax = 3600;
    config.important = 1;
    config.encrypted = 0;
    config.hasError = 0;
    config.hasNotes = 1;
    config.hasComment = 1;
    config.silenced = 0;
    return config;
}

// Leaves out name and fileList, which are not kept in the file. A new stored field has to be added
// here as well, or the round trip will not notice its loss. EXPECT lets one run report all
// differing fields.
void ExpectSameStoredFields(const ZelFilterConfig& a, const ZelFilterConfig& b) {
    EXPECT_EQ(a.folders, b.folders);
    EXPECT_EQ(a.recursive, b.recursive);
    EXPECT_EQ(a.fileMask, b.fileMask);
    EXPECT_EQ(a.callDirection, b.callDirection);
    EXPECT_EQ(a.timeFrameType, b.timeFrameType);
    EXPECT_EQ(a.timeFrameFrom, b.timeFrameFrom);
    EXPECT_EQ(a.timeFrameTo, b.timeFrameTo);
    EXPECT_EQ(a.exactExtensions, b.exactExtensions);
    EXPECT_EQ(a.extensionMask, b.extensionMask);
    EXPECT_EQ(a.callerIdMatch, b.callerIdMatch);
    EXPECT_EQ(a.callerIdMask, b.callerIdMask);
    EXPECT_EQ(a.dialledIdMatch, b.dialledIdMatch);
    EXPECT_EQ(a.dialledIdMask, b.dialledIdMask);
    EXPECT_EQ(a.ringTimeMin, b.ringTimeMin);
    EXPECT_EQ(a.ringTimeMax, b.ringTimeMax);
    EXPECT_EQ(a.durationMin, b.durationMin);
    EXPECT_EQ(a.durationMax, b.durationMax);
    EXPECT_EQ(a.important, b.important);
    EXPECT_EQ(a.encrypted, b.encrypted);
    EXPECT_EQ(a.hasError, b.hasError);
    EXPECT_EQ(a.hasNotes, b.hasNotes);
    EXPECT_EQ(a.hasComment, b.hasComment);
    EXPECT_EQ(a.silenced, b.silenced);
}

TEST_F(FilterConfigTest, SavedFilterLoadsBackWithEveryField) {
    const ZelFilterConfig saved = FullFilter();
    const std::string path = dir.File("sales.xml");
    ASSERT_TRUE(saved.Save(path));
    EXPECT_TRUE(Logged("Zel Filter - Saved file '" + path + "'.\n"));

    ZelFilterConfig loaded;
    // Values the file does not hold: the mask and the file list must be cleared by Load, while the
    // name must stay.
    loaded.name = "kept";
    loaded.extensionMask = "stale";
    loaded.fileList = {"/stale.zel"};
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_TRUE(Logged("Zel Filter - Loaded file '" + path + "'.\n"));
    ExpectSameStoredFields(loaded, saved);
    EXPECT_EQ(loaded.name, "kept");  // the name is not in the file
    EXPECT_TRUE(loaded.fileList.empty());

    // Every flag the other way round, and an empty filter, survive as well.
    ZelFilterConfig flipped = saved;
    // Swaps 0 and 1. This works because FullFilter sets all six flags; a flag left at -1 would
    // become 2.
    for (int* flag : {&flipped.important, &flipped.encrypted, &flipped.hasError, &flipped.hasNotes,
                      &flipped.hasComment, &flipped.silenced})
        *flag = 1 - *flag;
    ASSERT_TRUE(flipped.Save(path));
    ASSERT_TRUE(loaded.Load(path));
    ExpectSameStoredFields(loaded, flipped);
    // Loaded over a filter that is still full, so elements missing from the file have to reset
    // their fields and not leave the old values.
    const ZelFilterConfig empty;
    ASSERT_TRUE(empty.Save(path));
    ASSERT_TRUE(loaded.Load(path));
    ExpectSameStoredFields(loaded, empty);
}

TEST_F(FilterConfigTest, FileHoldsOnlyWhatIsSet) {
    ZelFilterConfig config;
    config.folders = {"/rec"};
    config.callDirection = ZelFilterConfig::kIncoming;
    config.timeFrameType = 13;
    config.timeFrameFrom = 1700000000;
    config.timeFrameTo = 1700090000;  // not used by type 13: not written
    config.extensionMask = "10*";
    config.callerIdMatch = "5551234";
    config.callerIdMask = "555*";  // the match wins
    config.ringTimeMax = 20;
    config.hasComment = 0;
    const std::string path = dir.File("f.xml");
    ASSERT_TRUE(config.Save(path));
    // The whole file is compared, including element order and indentation. Unset fields leave no
    // element, RingTime carries only its max, and a flag of 0 is written as "false" because it is
    // a condition of its own.
    EXPECT_EQ(ReadWholeFile(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<ZelFilter version=\"1\">\n"
              "  <Path recursive=\"false\">\n"
              "    <Folder>/rec</Folder>\n"
              "  </Path>\n"
              "  <CallDirection value=\"incoming\"/>\n"
              "  <TimeFrame type=\"13\" from=\"1700000000\"/>\n"
              "  <Extensions>\n"
              "    <Mask>10*</Mask>\n"
              "  </Extensions>\n"
              "  <CallerID>\n"
              "    <Match>5551234</Match>\n"
              "  </CallerID>\n"
              "  <RingTime max=\"20\"/>\n"
              "  <HasComment value=\"false\"/>\n"
              "</ZelFilter>\n");
}

TEST_F(FilterConfigTest, TimeFrameInstantsAreWrittenForTheirTypes) {
    struct Case {
        int type;
        bool from;
        bool to;
    } const cases[] = {{3, false, false}, {10, true, true},  {11, true, false},
                       {12, false, true}, {13, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        ZelFilterConfig config;
        config.timeFrameType = c.type;
        // Both instants are set for all types, so a -1 after loading means that Save left the
        // value out. The two numbers differ so that a mix-up would show.
        config.timeFrameFrom = 1000;
        config.timeFrameTo = 2000;
        const std::string path = dir.File("t.xml");
        ASSERT_TRUE(config.Save(path));
        ZelFilterConfig loaded;
        ASSERT_TRUE(loaded.Load(path));
        EXPECT_EQ(loaded.timeFrameType, c.type);
        EXPECT_EQ(loaded.timeFrameFrom, c.from ? 1000 : -1) << c.type;
        EXPECT_EQ(loaded.timeFrameTo, c.to ? 2000 : -1) << c.type;
    }
}

TEST_F(FilterConfigTest, HandWrittenFileTakesDefaultsAndPrecedence) {
    ZelFilterConfig config;
    // A version above 1 is accepted, unknown elements are skipped, and an unknown direction falls
    // back to any. The masks stand before Exact and Match, so the result shows that precedence
    // does not follow the order in the file.
    ASSERT_TRUE(
        LoadText("<ZelFilter version=\"2\">"
                 "<Path><Folder>/a</Folder><Other>/x</Other><Folder>/b</Folder></Path>"
                 "<CallDirection value=\"sideways\"/>"
                 "<Extensions><Mask>9*</Mask><Exact>201</Exact></Extensions>"
                 "<CallerID><Mask>1*</Mask><Match>42</Match></CallerID>"
                 "<DialledID><Mask>7?</Mask></DialledID>"
                 "<Important value=\"false\"/><Silenced value=\"true\"/>"
                 "</ZelFilter>",
                 config));
    EXPECT_EQ(config.folders, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_FALSE(config.recursive);
    EXPECT_EQ(config.callDirection, ZelFilterConfig::kAnyDirection);
    EXPECT_EQ(config.exactExtensions, std::vector<std::string>{"201"});
    EXPECT_EQ(config.extensionMask, "");  // only read without exact names
    EXPECT_EQ(config.callerIdMatch, "42");
    EXPECT_EQ(config.callerIdMask, "");
    EXPECT_EQ(config.dialledIdMatch, "");
    EXPECT_EQ(config.dialledIdMask, "7?");
    EXPECT_EQ(config.important, 0);
    EXPECT_EQ(config.silenced, 1);
    // Absent flags stay at -1, as opposed to Important, which was given as false and is 0.
    EXPECT_EQ(config.encrypted, -1);
    EXPECT_EQ(config.hasComment, -1);
    EXPECT_EQ(config.timeFrameType, 0);
    EXPECT_EQ(config.durationMin, -1);
    EXPECT_EQ(config.ringTimeMax, -1);
}

TEST_F(FilterConfigTest, UnloadableFilesAreLoggedAndClearTheFilter) {
    // The 30000 "/>" sit inside a comment and close nothing. A depth check that counted them would
    // cancel out the 30000 open elements that follow and let the file through to the parser.
    std::string deep = "<ZelFilter version=\"1\"><!--";
    for (int i = 0; i < 30000; ++i)
        deep += "/>";
    deep += "-->";
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    // The line member holds just the start of the expected error, since the text after it can
    // depend on the parser. The xml pointer for the deep case points into the string above, which
    // must stay unchanged while the table is in use.
    struct Case {
        const char* what;
        const char* xml;  // nullptr: no file at all
        std::string line;
    } const cases[] = {
        {"version 0", "<ZelFilter version=\"0\"><Duration min=\"5\"/></ZelFilter>",
         "Error 'Filter - unsupported file version'"},
        {"no version", "<ZelFilter><Duration min=\"5\"/></ZelFilter>",
         "Error 'No such node (ZelFilter.<xmlattr>.version)'"},
        {"bad version", "<ZelFilter version=\"one\"/>", "Error 'conversion of data to type"},
        {"not XML", "<ZelFilter version=\"1\">", "Error '<unspecified file>("},
        {"missing", nullptr, "Error 'File not found'"},
        {"nested too deeply", deep.c_str(), "Error 'Elements nested too deeply'"},
        // A limit that silently fell back to "none" would make the filter match every call.
        {"words for a number", "<ZelFilter version=\"1\"><Duration min=\"1 OR 1=1\"/></ZelFilter>",
         "Error 'Filter - invalid number in ZelFilter.Duration.<xmlattr>.min'"},
        {"number out of range",
         "<ZelFilter version=\"1\"><RingTime max=\"99999999999\"/></ZelFilter>",
         "Error 'Filter - invalid number in ZelFilter.RingTime.<xmlattr>.max'"},
        {"fraction", "<ZelFilter version=\"1\"><TimeFrame type=\"10\" from=\"1.5\"/></ZelFilter>",
         "Error 'Filter - invalid number in ZelFilter.TimeFrame.<xmlattr>.from'"},
        {"unknown time frame", "<ZelFilter version=\"1\"><TimeFrame type=\"14\"/></ZelFilter>",
         "Error 'Filter - unknown time frame type in ZelFilter.TimeFrame.<xmlattr>.type'"},
        {"flag neither true nor false",
         "<ZelFilter version=\"1\"><Important value=\"maybe\"/></ZelFilter>",
         "Error 'Filter - invalid value in ZelFilter.Important.<xmlattr>.value'"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.xml");
        // Without this the case that has no file would find the one written by the case before it.
        std::remove(path.c_str());
        if (c.xml)
            WriteWholeFile(path, c.xml);
        // Starts from a full filter, so the comparison with a default one further down proves that
        // a failed load clears it.
        ZelFilterConfig config = FullFilter();
        log.clear();
        EXPECT_FALSE(config.Load(path)) << c.what;
        // One failure, one line: an error must not be reported twice on its way out.
        ASSERT_EQ(log.size(), 1u) << c.what;
        // rfind with position 0 can match at the very start only, so this is a test for a prefix.
        EXPECT_EQ(log[0].rfind("Zel Filter - *** ERROR *** " + c.line, 0), 0u) << log[0];
        EXPECT_NE(log[0].find(" while loading file '" + path + "'.\n"), std::string::npos)
            << log[0];
        ExpectSameStoredFields(config, ZelFilterConfig());
        EXPECT_EQ(config.name, "Sales desk");
    }
}

TEST_F(FilterConfigTest, UnwritablePathIsLogged) {
    const std::string path = dir.File("no/such/folder/f.xml");
    EXPECT_FALSE(FullFilter().Save(path));
    ASSERT_EQ(log.size(), 1u);
    // The reason between the quotes comes from below and may vary by platform, so only the fixed
    // start and end of the line are checked.
    EXPECT_EQ(log[0].rfind("Zel Filter - *** ERROR *** Error '", 0), 0u) << log[0];
    EXPECT_NE(log[0].find("' while saving file '" + path + "'.\n"), std::string::npos) << log[0];
}

}  // namespace
