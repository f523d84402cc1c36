/*
 * Tests how lists of recordings are kept outside the index and brought back into it. The first
 * tests write saved-list files to temporary folders and check the names that load, the text on
 * disk and the log, without any index. One test then builds and parses the clipboard block that
 * carries a table name. The parameterised tests join these pieces to CSonnexDoc: a saved file or a
 * temp table of call ids becomes the document's list table, which is then read back by SQL as
 * sorted file names. Their fixture holds the application object and a ListIndex on the engine
 * under test, which the documents and helper queries share.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "lists/CSonnexDoc.h"
#include "lists/ListJobs.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListClipboard.h"
#include "tests/lists/ListFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace {

// Saved-list files alone: no index needed.
TEST(SavedListFile, NamesComeBackNormalisedOrderedIgnoringCaseAndOnce) {
    TempDir dir;
    TempDir logs;
    // The log gets a folder of its own because the test later counts the entries in dir and
    // expects the list alone.
    MainLog()->SetFolder(logs.path());
    const std::string path = dir.File("Saved list.zll");
    const std::vector<std::string> names = {
        "/rec/line 2/b call.zel",            // spaces
        "/rec/Écoute/ärger \"quoted\".zel",  // non-ASCII and double quotes
        "/rec/O'Brien & <co>/a.zel",         // characters XML escapes
        "/rec/line 2/./B call.zel",          // another file on this system: its case differs
        "/rec/x/../line 2/b call.zel",       // the first name again, written another way
        "/rec/a.zel",
    };
    ASSERT_TRUE(SaveFileList(names, path));
    // The leftover entry proves that loading replaces the vector's contents rather than adding to
    // them.
    std::vector<std::string> loaded = {"stale"};
    ASSERT_TRUE(LoadFileList(path, loaded));
    // Six names went in and five come back, since the one with /x/../ normalises to a name already
    // there. The two names that differ only in case tie when case is ignored; both are kept, the
    // capital B first.
    const std::vector<std::string> expected = {
        "/rec/a.zel",
        "/rec/line 2/B call.zel",
        "/rec/line 2/b call.zel",
        "/rec/O'Brien & <co>/a.zel",
        "/rec/Écoute/ärger \"quoted\".zel",
    };
    EXPECT_EQ(loaded, expected);

    // The raw text pins the format on disk: a version attribute, children indented by two spaces
    // and self-closed File elements.
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("<ZelFileList version=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  <Files>"), std::string::npos) << text;
    EXPECT_NE(text.find("<File name=\"/rec/a.zel\"/>"), std::string::npos) << text;
    // Nothing but the list itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // The save goes through a temp file whose name starts with FL_ in the same folder as the list.
    // With the count above, this also shows that the temp file is gone afterwards.
    EXPECT_TRUE(Logged("FileListFile - Saving ZelFileList to temp file '" + dir.path() + "/FL_"));
}

TEST(SavedListFile, FilesThatAreNotSavedListsFailToLoad) {
    TempDir dir;
    MainLog()->SetFolder(dir.path());
    struct Case {
        const char* what;
        const char* text;
    };
    // Apart from the text that is not XML, each case has a single flaw. The last one, for example,
    // has a valid version and a Files element, so only its root name can cause the refusal.
    const Case cases[] = {
        {"no version", "<ZelFileList><Files><File name=\"/a.zel\"/></Files></ZelFileList>"},
        {"version not a number",
         "<ZelFileList version=\"one\"><Files><File name=\"/a.zel\"/></Files></ZelFileList>"},
        {"no Files element", "<ZelFileList version=\"1\"><File name=\"/a.zel\"/></ZelFileList>"},
        {"not XML", "ZelFileList version=1"},
        {"another root", "<ZelFilter version=\"1\"><Files/></ZelFilter>"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.zll");
        WriteWholeFile(path, c.text);
        // A failed load must also empty the vector, so a caller can't go on with names from an
        // earlier list.
        std::vector<std::string> names = {"stale"};
        EXPECT_FALSE(LoadFileList(path, names)) << c.what;
        EXPECT_TRUE(names.empty()) << c.what;
    }
    std::vector<std::string> names;
    EXPECT_FALSE(LoadFileList(dir.File("missing.zll"), names));
    EXPECT_TRUE(Logged("FileListFile - *** ERROR *** Exception '"));

    // Other children of Files and empty names are passed over.
    const std::string path = dir.File("mixed.zll");
    // Version 7 loads, so the version has to be a number but not 1. Of the five children only the
    // two File elements with a non-empty name count, and they come back sorted.
    WriteWholeFile(path,
                   "<ZelFileList version=\"7\"><Files><File name=\"/b.zel\"/><File/>"
                   "<Folder name=\"/c.zel\"/><File name=\"\"/><File name=\"/a.zel\"/>"
                   "</Files></ZelFileList>");
    ASSERT_TRUE(LoadFileList(path, names));
    EXPECT_EQ(names, (std::vector<std::string>{"/a.zel", "/b.zel"}));
}

TEST(SavedListFile, AppendingKeepsWhatIsThereAndAFailedSaveChangesNothing) {
    TempDir dir;
    MainLog()->SetFolder(dir.path());
    const std::string path = dir.File("list.zll");
    ASSERT_TRUE(SaveFileList({"/rec/b.zel"}, path));
    // The file holds b and is given a and b: the result is merged, sorted and free of duplicates,
    // as after a plain save.
    ASSERT_TRUE(AppendToFileList({"/rec/a.zel", "/rec/b.zel"}, path));
    std::vector<std::string> names;
    ASSERT_TRUE(LoadFileList(path, names));
    EXPECT_EQ(names, (std::vector<std::string>{"/rec/a.zel", "/rec/b.zel"}));

    // A list that cannot be read is not replaced by the new names alone.
    const std::string broken = dir.File("broken.zll");
    WriteWholeFile(broken, "<ZelFileList><Files/></ZelFileList>");
    EXPECT_FALSE(AppendToFileList({"/rec/c.zel"}, broken));
    EXPECT_EQ(ReadWholeFile(broken), "<ZelFileList><Files/></ZelFileList>");
    // Appending needs a readable list to start from, so a missing file is a failure and is not
    // created.
    EXPECT_FALSE(AppendToFileList({"/rec/c.zel"}, dir.File("missing.zll")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.zll")));

    EXPECT_FALSE(SaveFileList({"/rec/c.zel"}, dir.File("no folder/list.zll")));
    EXPECT_TRUE(Logged("FileListFile - *** ERROR *** Exception 'Can't create file' while saving"));
}

TEST(ListClipboard, BlocksNameTheTableAndRefuseWhatIsNotOneOfThem) {
    const QByteArray block = list_clipboard::MakeBlock(0xC123, "SNX2_clipboard_table");
    // The name has 20 characters of two bytes each. They start at offset 12 and end at 52, and
    // four more bytes bring the block to 56.
    ASSERT_EQ(block.size(), 16 + 2 * 20);
    EXPECT_EQ(block.at(0), 14);
    // The format number is stored low byte first, so 0xC123 puts 0x23 at offset 4 and 0xC1 at
    // offset 5.
    EXPECT_EQ(static_cast<unsigned char>(block.at(4)), 0x23);
    EXPECT_EQ(static_cast<unsigned char>(block.at(5)), 0xC1);
    // The length is counted in characters, not bytes: 20, although the text takes 40 bytes.
    EXPECT_EQ(block.at(8), 20);
    EXPECT_EQ(block.at(12), 'S');
    EXPECT_EQ(block.at(13), 0);
    EXPECT_EQ(list_clipboard::ParseBlock(block, 0xC123), "SNX2_clipboard_table");

    QByteArray longer = block;
    // Forty characters would need 80 bytes from offset 12, well past the 56 there are. The change
    // is made to a copy, so block itself stays valid for the other cases.
    longer[8] = 40;  // a length beyond the block
    QByteArray magic = block;
    magic[0] = 13;
    struct Case {
        const char* what;
        QByteArray block;
        uint32_t format;
    };
    const Case cases[] = {
        {"another format number", block, 0xC124},
        {"length beyond the block", longer, 0xC123},
        {"first number not 14", magic, 0xC123},
        {"too short", block.left(11), 0xC123},
    };
    // An empty name is how ParseBlock reports a refusal.
    for (const Case& c : cases)
        EXPECT_EQ(list_clipboard::ParseBlock(c.block, c.format), "") << c.what;
}

// Each case runs on every engine the index can live in.
class CallListFileTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    // Members are constructed before SetUp runs, so index already exists when the skip is decided.
    // That is why it is given UsableEngine(GetParam()) and not the bare parameter.
    void SetUp() override { SONNEX_SKIP_MISSING_ENGINE(GetParam()); }
    // The file names of the calls in the list, in order.
    std::vector<std::string> ListedNames(CSonnexDoc& document) {
        return index.Query(
            "SELECT [calls].[file_name] FROM [calls] WHERE [call_id] IN (SELECT [call_id] FROM "
            "[" +
            document.GetListTable() + "]) ORDER BY 1");
    }
    // The name must be one of index.calls, because the search result is dereferenced without a
    // check. The reference points into index.
    const ListCall& Call(const std::string& name) const {
        return *std::find_if(index.calls.begin(), index.calls.end(),
                             [&](const ListCall& call) { return call.name == name; });
    }
    // Makes a temp table of call ids and returns its name, so the call can be nested in Crop.
    // Names a and b become 'a','b' in the SQL; they go in unescaped, so they must not contain a
    // single quote. Names not in the index simply add no row.
    std::string TableOf(const std::vector<std::string>& names, const std::string& table) {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "'" : ",'") + name + "'";
        index.Query("CREATE TEMP TABLE [" + table +
                    "] AS SELECT [call_id] FROM [calls] WHERE [file_name] IN (" + list + ")");
        return table;
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before app and
    // outlive it. In the same way index is destroyed while app still exists.
    int argc = 1;
    char programName[8] = "test";
    char* argv[2] = {programName, nullptr};
    QCoreApplication app{argc, argv};
    ListIndex index{UsableEngine(GetParam())};
};

TEST_P(CallListFileTest, OpeningASavedListShowsItsIndexedRecordingsAndSkipsTheMissingOnes) {
    const std::string path = index.dir.File("three.zll");
    ASSERT_TRUE(SaveFileList({index.Path(Call("call01.zel")), index.Path(Call("ob1.zel")),
                              index.Path(Call("call04.zel")), index.dir.File("main/gone.zel")},
                             path));
    CSonnexDoc document(index.cache);
    ASSERT_TRUE(document.OnOpenDocument(path));
    EXPECT_EQ(ListedNames(document),
              (std::vector<std::string>{"call01.zel", "call04.zel", "ob1.zel"}));
    EXPECT_EQ(document.GetCallCount(), 3);
    // This counts the names read from the file, including gone.zel, which has no call in the
    // index; GetCallCount above counts only the three that matched.
    EXPECT_EQ(document.NamesOpened(), 4);
    EXPECT_TRUE(Logged("ZelList - Opening file '" + path + "'...\n"));
    EXPECT_TRUE(Logged("ZelList - Done opening file '" + path + "'. 3 calls inported\n"));

    // Refresh applies the same names again.
    document.CreateCallsList(false);
    EXPECT_EQ(ListedNames(document).size(), 3u);
}

TEST_P(CallListFileTest, AnEmptySavedListIsAnEmptyListAndAnUnreadableOneIsNotOpened) {
    const std::string empty = index.dir.File("empty.zll");
    ASSERT_TRUE(SaveFileList({}, empty));
    CSonnexDoc document(index.cache);
    ASSERT_TRUE(document.OnOpenDocument(empty));
    // An empty list still has a table, just without rows. A failed open, as below, leaves the
    // table name empty, and that is how the two are told apart.
    EXPECT_FALSE(document.GetListTable().empty());
    EXPECT_EQ(document.GetCallCount(), 0);
    EXPECT_TRUE(ListedNames(document).empty());

    const std::string broken = index.dir.File("broken.zll");
    WriteWholeFile(broken, "<ZelFileList><Files/></ZelFileList>");
    CSonnexDoc other(index.cache);
    EXPECT_FALSE(other.OnOpenDocument(broken));
    EXPECT_FALSE(other.OnOpenDocument(""));
    EXPECT_TRUE(other.GetListTable().empty());
    EXPECT_TRUE(Logged("ZelList - Error loading file names.\n"));
}

TEST_P(CallListFileTest, ASavedListOpensWithTheCallsItWasSavedWith) {
    auto document = index.MakeList();
    // Crop narrows the list to the calls in the given table, so the file saved next must hold two
    // names and not the whole index.
    document->Crop(TableOf({"call02.zel", "ob0.zel"}, "keep"));
    const std::string path = index.dir.File("saved.zll");
    ASSERT_TRUE(document->SaveList(path));
    std::vector<std::string> names;
    ASSERT_TRUE(LoadFileList(path, names));
    EXPECT_EQ(names, (std::vector<std::string>{index.Path(Call("call02.zel")),
                                               index.Path(Call("ob0.zel"))}));
    CSonnexDoc reopened(index.cache);
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(ListedNames(reopened), (std::vector<std::string>{"call02.zel", "ob0.zel"}));
}

// Pasted calls pass the same rights as a list built here, and each call is in a list once.
TEST_P(CallListFileTest, PastedCallsAreAddedOnceAndOnlyWhenTheUserMaySeeThem) {
    // Done before any list is built, so that call03.zel is the one call that separates users with
    // and without the right to encrypted calls.
    index.Query("UPDATE [calls] SET [encrypted]=1 WHERE [file_name]='call03.zel'");
    const std::string copied =
        TableOf({"call01.zel", "call03.zel", "call04.zel", "ob1.zel"}, "copied");
    struct Case {
        const char* what;
        ListAccess access;
        std::vector<std::string> expected;
    };
    // In ListAccess the first flag admits encrypted calls and the second all folders; when the
    // second is false, only the folders listed after it count. The last case combines both limits
    // and leaves call04.zel alone.
    const Case cases[] = {
        {"full access",
         {true, true, {}, {}},
         {"call01.zel", "call03.zel", "call04.zel", "ob1.zel"}},
        {"no encrypted calls", {false, true, {}, {}}, {"call01.zel", "call04.zel", "ob1.zel"}},
        {"other folders only", {true, false, {index.Folder("O'Brien's calls")}, {}}, {"ob1.zel"}},
        {"subfolder, no encrypted", {false, false, {index.Folder("main/sub")}, {}}, {"call04.zel"}},
    };
    for (const Case& c : cases) {
        CSonnexDoc document(index.cache);
        // The rights have to be set before the first paste, which already filters by them.
        document.SetAccess(c.access);
        document.PasteTable(copied);  // no list yet: an empty one is made first
        EXPECT_EQ(ListedNames(document), c.expected) << c.what;
        // The second paste offers the same calls again, so the count must stay as it was: 3 in the
        // second case, not 6.
        document.PasteTable(copied);
        EXPECT_EQ(document.GetCallCount(), static_cast<int32_t>(c.expected.size())) << c.what;
    }
    EXPECT_TRUE(Logged("ZelList - Pasting from clipboard.  Table updated. count:"));

    // Into a list still being built: nothing, and the build is kept whole.
    {
        CSonnexDoc building(index.cache);
        building.SetAccess({false, true, {}, {}});
        building.CreateCallsListAsync(false);
        building.PasteTable(copied);
        // The background job has to finish first; processing events then lets this thread take
        // over its result, after which the document no longer counts as building.
        list_jobs::WaitForAll();
        QCoreApplication::processEvents();
        EXPECT_FALSE(building.IsBuilding());
        // One less than the whole index, because this user may not see the encrypted call03.zel. A
        // paste that had disturbed the build would give another count.
        EXPECT_EQ(building.GetCallCount(), static_cast<int32_t>(index.calls.size()) - 1);
    }

    // Into a full list: nothing is added twice.
    auto full = index.MakeList();
    const int32_t before = full->GetCallCount();
    full->PasteTable(copied);
    EXPECT_EQ(full->GetCallCount(), before);
    // As many distinct ids as counted calls means that no call has a second row in the table.
    EXPECT_EQ(index.Query("SELECT Count(DISTINCT [call_id]) FROM [" + full->GetListTable() + "]"),
              std::vector<std::string>{std::to_string(before)});
}

// The TEST_P bodies above run only through this line, once for each engine in SONNEX_TEST_ENGINES.
INSTANTIATE_TEST_SUITE_P(Engines, CallListFileTest, SONNEX_TEST_ENGINES);

}  // namespace
