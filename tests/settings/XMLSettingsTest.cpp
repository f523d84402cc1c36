/*
 * Checks the plain XML settings on which the other settings classes rest. Values are put under
 * dotted paths, saved, loaded into a second object and compared, so both the in-memory tree and
 * the file format are covered. Reading is forgiving: absent or unsuitable values give the caller's
 * default, and a failed load leaves an empty tree that can still be saved to its path. Saving is
 * strict and passes its errors on. The last test covers the application configuration, whose path
 * depends on the logged-in user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "LogCapture.h"
#include "core/AppFolders.h"
#include "settings/XMLAppConfig.h"
#include "settings/XMLSettings.h"
#include "tests/support/TempDir.h"

namespace {

class XMLSettingsTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
};

TEST_F(XMLSettingsTest, EveryValueKindRoundTripsThroughTheFile) {
    const std::string path = dir.File("global.xml");
    XMLSettings written;
    written.PutBool("Cache.PollingScan", false);
    written.PutInt("Cache.PollingDelay", 45);
    // 1099511627776 does not fit in 32 bits, so it has to be read back with GetInt64.
    written.PutInt("LastLogin.Time", int64_t{1} << 40);
    // Inner runs of spaces, a line break and non-ASCII text are kept as written.
    const std::string text = "C:  two  spaces\nnext line \xC3\xA9\xE2\x82\xAC <&> \"'";
    written.PutString("Email.Subject", text);
    written.PutRect("Dialogs.Users.Rect", {-5, 10, 600, 500});
    // A repeated entry and a double space: the list must keep its order, its duplicates and its
    // inner spaces.
    written.PutList("Cache.Folders", "Folder", {"/rec/b", "/rec/a  x", "/rec/b"});
    written.Save(path);
    EXPECT_TRUE(log.Has("XMLSettings - Saved file '" + path + "'.\n"));

    const std::string file = ReadWholeFile(path);
    // Searching backwards from position 0 can only match at the very start, so nothing may precede
    // the declaration.
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << file;
    EXPECT_NE(file.find("\n  <PollingScan>false</PollingScan>"), std::string::npos) << file;
    EXPECT_NE(file.find("<Rect left=\"-5\" top=\"10\" right=\"600\" bottom=\"500\""),
              std::string::npos)
        << file;

    XMLSettings read;
    read.Load(path);
    EXPECT_TRUE(log.Has("XMLSettings - Loading file '" + path + "'.\n"));
    EXPECT_TRUE(read.IsLoaded());
    EXPECT_EQ(read.Path(), path);
    EXPECT_FALSE(read.GetBool("Cache.PollingScan", true));
    EXPECT_EQ(read.GetInt("Cache.PollingDelay", 30), 45);
    EXPECT_EQ(read.GetInt64("LastLogin.Time", 0), int64_t{1} << 40);
    EXPECT_EQ(read.GetString("Email.Subject"), text);
    EXPECT_EQ(read.GetRect("Dialogs.Users.Rect", {}), (XMLSettings::Rect{-5, 10, 600, 500}));
    EXPECT_EQ(read.GetList("Cache.Folders", "Folder"),
              (std::vector<std::string>{"/rec/b", "/rec/a  x", "/rec/b"}));

    // Saving what was read writes the same bytes.
    read.Save();
    // Reading and writing must not drift: a save that added or dropped white space would change
    // the file a little more each time.
    EXPECT_EQ(ReadWholeFile(path), file);
}

// A CDATA section outside every element is text of no element; written back as it was, it
// left a file that no longer loaded, and every setting in it was lost at the next start.
TEST_F(XMLSettingsTest, TextOutsideEveryElementIsDroppedSoTheSavedFileLoadsAgain) {
    const std::string path = dir.File("global.xml");
    WriteWholeFile(path, "<![CDATA[stray]]><Cache><PollingDelay>45</PollingDelay></Cache>");
    XMLSettings settings;
    settings.Load(path);
    // An assertion, because the rest is pointless unless the element after the stray text was read
    // the first time.
    ASSERT_EQ(settings.GetInt("Cache.PollingDelay", 30), 45);
    settings.Save();

    XMLSettings again;
    again.Load(path);
    EXPECT_EQ(again.GetInt("Cache.PollingDelay", 30), 45);
    EXPECT_EQ(ReadWholeFile(path).find("stray"), std::string::npos) << ReadWholeFile(path);
}

TEST_F(XMLSettingsTest, PathsIgnoreCaseButListChildNamesDoNot) {
    const std::string path = dir.File("global.xml");
    // Path lookups ignore case, but list entries must be spelled exactly like the requested child
    // name, which leaves out "folder" and "FOLDER". White space around a value is trimmed, so " /e
    // " reads as "/e".
    WriteWholeFile(path,
                   "<Cache><Folders><Folder>/a</Folder><folder>/b</folder><FOLDER>/c</FOLDER>"
                   "<Other>/d</Other><Folder> /e </Folder></Folders>"
                   "<PollingDelay>90</PollingDelay></Cache>");
    XMLSettings settings;
    settings.Load(path);
    EXPECT_EQ(settings.GetInt("cache.pollingdelay", 30), 90);
    EXPECT_EQ(settings.GetList("cache.folders", "Folder"), (std::vector<std::string>{"/a", "/e"}));

    // Writing with another spelling must update the existing element and not add a second one
    // beside it.
    settings.PutInt("CACHE.POLLINGDELAY", 120);
    EXPECT_EQ(settings.GetInt("Cache.PollingDelay", 30), 120);
    EXPECT_EQ(settings.GetTree().get_child("Cache").count("PollingDelay"), 1u);
}

TEST_F(XMLSettingsTest, PutListReplacesEveryChildOfTheKey) {
    XMLSettings settings;
    // A child of another name, placed there to show that PutList clears the whole key and not just
    // the entries it is about to write.
    settings.PutString("Cache.Folders.Other", "x");
    settings.PutList("Cache.Folders", "Folder", {"/old"});
    settings.PutList("Cache.Folders", "Folder", {"A", "B"});
    EXPECT_EQ(settings.GetList("Cache.Folders", "Folder"), (std::vector<std::string>{"A", "B"}));
    // Only A and B remain: both "Other" and "/old" are gone.
    EXPECT_EQ(settings.GetTree().get_child("Cache.Folders").size(), 2u);
    settings.PutList("Cache.Folders", "Folder", {});
    EXPECT_TRUE(settings.GetList("Cache.Folders", "Folder").empty());
}

// A value that is absent or does not convert reads as the default.
TEST_F(XMLSettingsTest, ValuesThatDoNotConvertReadAsTheDefault) {
    struct Case {
        const char* text;
        int asInt;
        bool asBool;
    };
    // With true as the default, only "0" and "false" can show that a bool was really converted;
    // "yes", "2" and "-7" fall back. For int the whole text must be a number in range, so "12abc"
    // and 99999999999 give 30 instead of 12 or a clamped value.
    const Case cases[] = {
        {"abc", 30, true}, {"", 30, true},       {"12abc", 30, true},       {"1", 1, true},
        {"0", 0, false},   {"false", 30, false}, {"true", 30, true},        {"-7", -7, true},
        {"yes", 30, true}, {"2", 2, true},       {"99999999999", 30, true},
    };
    for (const Case& c : cases) {
        XMLSettings settings;
        settings.PutString("Cache.PollingDelay", c.text);
        EXPECT_EQ(settings.GetInt("Cache.PollingDelay", 30), c.asInt) << c.text;
        EXPECT_EQ(settings.GetBool("Cache.PollingDelay", true), c.asBool) << c.text;
    }
    XMLSettings empty;
    EXPECT_EQ(empty.GetInt("Cache.PollingDelay", 30), 30);
    EXPECT_EQ(empty.GetString("DialingPlan.Country", "United States"), "United States");
    // Each side of a rectangle falls back on its own.
    empty.PutInt("Dialogs.ScoreEditor.Rect.<xmlattr>.right", 700);
    // Only the right side is stored, so 700 replaces 600 while the other three sides come from the
    // default.
    EXPECT_EQ(empty.GetRect("Dialogs.ScoreEditor.Rect", {0, 0, 600, 500}),
              (XMLSettings::Rect{0, 0, 700, 500}));
}

TEST_F(XMLSettingsTest, IllFormedUtf8IsDroppedNotAnError) {
    XMLSettings settings;
    // In turn: a byte that never occurs in UTF-8, a two-byte and a three-byte sequence cut short,
    // an encoded surrogate, and an overlong form. The literal is split because a hex escape takes
    // in every hex digit after it, so "\xFF" followed directly by b would be read as one longer
    // escape.
    settings.PutString("Name",
                       "a\xFF"
                       "b\xC3"
                       "c\xE2\x82"
                       "d\xED\xA0\x80"
                       "e\xC0\xAF"
                       "f");
    EXPECT_EQ(settings.GetString("Name"), "abcdef");
}

// A load that fails leaves an empty tree, is logged, and keeps the path for a later save.
TEST_F(XMLSettingsTest, FailedLoadLogsAndKeepsThePathForALaterSave) {
    // 30000 open elements and none closed. The text is also incomplete XML, so the expected
    // message shows that the depth is checked before the missing end tags are noticed.
    std::string deep = "<Cache>";
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    // The reader ends a declaration at its first '>', quotes or not.
    const std::string hidden = "<!x \">" + deep;
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        const char* logged;
    };
    // The table keeps only pointers into the two long strings, which must therefore stay alive and
    // unchanged until the loop ends.
    const Case cases[] = {
        {"missing.xml", nullptr, "Error 'File not found' while loading file"},
        {"broken.xml", "<Cache><PollingDelay>abc</Cache>", "XMLSettings - *** ERROR *** Error '"},
        {"text.xml", "not xml at all", "XMLSettings - *** ERROR *** Error '"},
        {"deep.xml", deep.c_str(), "elements nested too deeply"},
        {"hidden.xml", hidden.c_str(), "elements nested too deeply"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.name);
        if (c.content)
            WriteWholeFile(path, c.content);
        XMLSettings settings;
        // Left over from before the load; the empty tree below shows that a failed load discards
        // old values too.
        settings.PutInt("Stale", 1);
        settings.Load(path);
        // The flag means that a load was attempted, not that it succeeded.
        EXPECT_TRUE(settings.IsLoaded()) << c.name;
        EXPECT_EQ(settings.Path(), path);
        EXPECT_TRUE(settings.GetTree().empty()) << c.name;
        EXPECT_EQ(settings.GetInt("Cache.PollingDelay", 30), 30);
        EXPECT_TRUE(log.AnyContains(c.logged)) << c.name;
        // The log collects lines from all cases, so the path is what ties a message to this one.
        EXPECT_TRUE(log.AnyContains("while loading file '" + path + "'.\n")) << c.name;
        // Nothing to load: no "Loading" line for a missing file.
        EXPECT_EQ(log.Has("XMLSettings - Loading file '" + path + "'.\n"), c.content != nullptr);

        settings.PutInt("Cache.PollingDelay", 60);
        // Uses the path kept from the failed load: it creates the missing file or overwrites the
        // unreadable one.
        settings.Save();
        XMLSettings again;
        again.Load(path);
        EXPECT_EQ(again.GetInt("Cache.PollingDelay", 30), 60) << c.name;
    }
}

TEST_F(XMLSettingsTest, SaveFailureIsLoggedAndPassedOn) {
    XMLSettings settings;
    settings.PutInt("A", 1);
    const std::string path = dir.File("no-such-folder/global.xml");
    EXPECT_THROW(settings.Save(path), std::exception);
    // The middle of the message comes from the failure itself, so only the fixed text before and
    // after it is checked.
    EXPECT_TRUE(log.AnyContains("XMLSettings - *** ERROR *** Error '"));
    EXPECT_TRUE(log.AnyContains("' while saving file '" + path + "'.\n"));
}

TEST_F(XMLSettingsTest, ClearForgetsTreePathAndLoadedFlag) {
    const std::string path = dir.File("c.xml");
    WriteWholeFile(path, "<A>1</A>");
    XMLSettings settings;
    settings.Load(path);
    // Confirms that the value was there, so the 0 after Clear is the default and not a load that
    // had failed.
    ASSERT_EQ(settings.GetInt("A", 0), 1);
    settings.Clear();
    EXPECT_FALSE(settings.IsLoaded());
    EXPECT_TRUE(settings.Path().empty());
    EXPECT_EQ(settings.GetInt("A", 0), 0);
}

TEST_F(XMLSettingsTest, AppConfigUsesTheUserFolderWithoutAPath) {
    XMLAppConfig config;
    config.Load();
    EXPECT_EQ(config.Path(), GetDataFolder() + "/Config.xml");
    config.PutString("WavExport.Codec", "PCM");
    config.Save();
    EXPECT_TRUE(std::filesystem::exists(GetDataFolder() + "/Config.xml"));

    SetLoggedInUserName("alice");
    // Each Load without a path works out the location again, so a change of user takes effect here
    // and not earlier.
    config.Load();
    EXPECT_EQ(config.Path(), GetDataFolder() + "/alice/Config.xml");
    // The default comes back because the user's own file has no such value, and the "PCM" held in
    // memory was dropped by the load.
    EXPECT_EQ(config.GetString("WavExport.Codec", "GSM610"), "GSM610");
    // The user name outlives this test, so it is reset to keep later tests in the same process on
    // the common folder.
    SetLoggedInUserName("");
}

}  // namespace
