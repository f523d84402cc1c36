/*
 * Checks the document behind a call list against a small index: which calls a build lists, how
 * edits reach recording and index, and what exports and reports are given. A list is a temporary
 * table of call ids that the document names, and selections are passed to it as further temporary
 * tables, so the helpers query through the index's own connection, where those tables are visible.
 * Builds run in place or on the list thread; the latter report by signals, which need the event
 * loop to run. The exporter, the report list, the refusal handler and the user name outlive a
 * case, so the case that sets one also resets it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>

#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "lists/CSonnexDoc.h"
#include "lists/ListJobs.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScoreForm.h"
#include "tests/lists/ListFixtures.h"
#include "tests/security/SignedIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace {

// Each case runs on every engine the index can live in.
class CallListDocTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override { SONNEX_SKIP_MISSING_ENGINE(GetParam()); }
    // Reads the calls back through the document's own list table, so it shows what was really
    // listed and not what the document counts. The names come sorted, ready to compare with
    // NamesIn.
    std::vector<std::string> ListedNames(CSonnexDoc& document) {
        auto names = index.Query(
            "SELECT [calls].[file_name] FROM [calls] WHERE [call_id] IN "
            "(SELECT [call_id] FROM [" +
            document.GetListTable() + "]) ORDER BY 1");
        return names;
    }
    // The expected names, taken from the fixture's calls and not from the index. An empty folder
    // means every call; otherwise the folder must match exactly, so "main" leaves out the calls of
    // "main/sub".
    std::vector<std::string> NamesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const ListCall& call : index.calls)
            if (folder.empty() || call.folder == folder)
                names.push_back(call.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // A table of the calls with these file names, made as a selection would be.
    std::string TableOf(const std::vector<std::string>& names, const std::string& table) {
        // The names go into the SQL between plain quotes, so a name must not hold a quote itself.
        // A name that no call has gives a table without rows, which is how the cases make an empty
        // selection.
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "'" : ",'") + name + "'";
        index.Query("CREATE TEMP TABLE [" + table +
                    "] AS SELECT [call_id] FROM [calls] WHERE [file_name] IN (" + list + ")");
        return table;
    }

    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // three are members declared before it.
    int argc = 1;
    char programName[8] = "test";
    char* argv[2] = {programName, nullptr};
    QCoreApplication app{argc, argv};
    // Made while the fixture is constructed, before SetUp can skip the case, so this initialiser
    // runs even where the engine of the parameter is missing.
    ListIndex index{UsableEngine(GetParam())};
    // Declared after the index because it takes the index's folder; members are initialised in the
    // order of their declaration.
    SignedIn signedIn{index.dir.path()};
};

// What a user sees: encrypted calls only with their right, folders only from their list (a
// path holding a quote included), and everything with full access or no folder list.
TEST_P(CallListDocTest, ListsHoldOnlyTheCallsTheUserMaySee) {
    // One encrypted call in "main" or below and one in the quoted folder, so that the right to
    // encrypted calls and the folder list can be seen to work together: ob1.zel is in an allowed
    // folder and still drops out.
    index.Query("UPDATE [calls] SET [encrypted]=1 WHERE [file_name] IN ('call03.zel','ob1.zel')");
    auto without = [](std::vector<std::string> names, const std::vector<std::string>& out) {
        for (const std::string& name : out)
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
        return names;
    };
    const std::string quoted = index.Folder("O'Brien's calls");
    struct Case {
        const char* what;
        // As the cases use it, the first flag admits encrypted calls and the second all folders;
        // the folder list that follows counts only when the second flag is false and the list is
        // not empty.
        ListAccess access;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"full access", {true, true, {}, {}}, NamesIn("")},
        {"no encrypted calls",
         {false, true, {}, {}},
         without(NamesIn(""), {"call03.zel", "ob1.zel"})},
        {"one folder with a quote", {true, false, {quoted}, {}}, NamesIn("O'Brien's calls")},
        {"folder and no encrypted", {false, false, {quoted}, {}}, {"ob0.zel", "ob2.zel"}},
        {"two folders",
         {true, false, {index.Folder("main/sub"), quoted}, {}},
         [&] {
             // Merged and sorted again, because ListedNames returns one sorted list whatever
             // folder a call is in.
             auto names = NamesIn("main/sub");
             for (const auto& name : NamesIn("O'Brien's calls"))
                 names.push_back(name);
             std::sort(names.begin(), names.end());
             return names;
         }()},
        {"no folder list", {true, false, {}, {}}, NamesIn("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = index.MakeList(c.access);
        EXPECT_EQ(ListedNames(*document), c.expected);
        EXPECT_EQ(document->GetCallCount(), static_cast<int32_t>(c.expected.size()));
        EXPECT_TRUE(document->IsModified());
    }
    EXPECT_TRUE(Logged("DBList - Querying database. query: CREATE TEMP TABLE [SNX2_list"));
    // The condition of the case "folder and no encrypted": both limits are joined by AND, and each
    // quote in the path is doubled, since a single one would end the SQL string early.
    EXPECT_TRUE(Logged("WHERE ([calls].[encrypted]='0') AND ([folders].[path]='" +
                       index.Folder("O''Brien''s calls") + "');."));
}

// Every criterion of the query dialog, built as the dialog's list is: on the list thread, with
// the joins its condition needs (an extension test once found no [extensions] to refer to).
TEST_P(CallListDocTest, EachQueryCriterionListsExactlyItsCalls) {
    // Values the recordings do not set are given in the index, as a scan of other recordings
    // would have stored them.
    index.Query("UPDATE [calls] SET [direction]='I'");
    // Must come after the update of all calls to 'I', which would otherwise overwrite these two.
    // The incoming case then expects every call but these.
    index.Query("UPDATE [calls] SET [direction]='O' WHERE [file_name] IN ('call02.zel','ob1.zel')");
    index.Query("UPDATE [calls] SET [encrypted]=1 WHERE [file_name] IN ('call03.zel','ob1.zel')");
    index.Query("UPDATE [calls] SET [silenced]=1 WHERE [file_name]='call06.zel'");
    index.Query("UPDATE [calls] SET [dialledid]='5550100' WHERE [file_name]='call08.zel'");
    using Names = std::vector<std::string>;
    // Takes the names by value, so the shared lists such as all can be reduced again and again for
    // different cases.
    auto except = [](Names names, const Names& out) {
        for (const std::string& name : out)
            std::erase(names, name);
        return names;
    };
    const Names all = NamesIn("");
    const Names obrien = NamesIn("O'Brien's calls");
    const Names below = except(all, obrien);  // "main" and its subfolder
    // An exact "important" of 0 is a criterion too and expects all the other calls, while a filter
    // that leaves the field alone lists both kinds.
    const Names important = {"call01.zel", "call05.zel", "call09.zel",
                             "call13.zel", "call17.zel", "call21.zel"};
    struct Case {
        const char* what;
        std::function<void(ZelFilterConfig&)> set;
        Names expected;
    };
    // The calls are numbered from 0: call00.zel to call24.zel come first and ob0.zel to ob2.zel
    // after them, so index.calls[26] in the file list case is ob1.zel. The lambdas only describe
    // the filter; each runs later on a fresh one.
    const Case cases[] = {
        {"no criterion", [](ZelFilterConfig&) {}, all},
        {"extension",
         [](ZelFilterConfig& f) { f.extensionMask = "201"; },
         {"call17.zel", "ob0.zel", "ob1.zel", "ob2.zel"}},
        {"extension mask",
         [](ZelFilterConfig& f) { f.extensionMask = "20*"; },
         {"call00.zel", "call01.zel", "call02.zel", "call03.zel", "call09.zel", "call10.zel",
          "call11.zel", "call17.zel", "call18.zel", "call19.zel", "ob0.zel", "ob1.zel", "ob2.zel"}},
        {"folder alone", [&](ZelFilterConfig& f) { f.folders = {index.Folder("main")}; },
         NamesIn("main")},
        {"folder and subfolders",
         [&](ZelFilterConfig& f) {
             f.folders = {index.Folder("main")};
             // Without this flag the same folder gives only its own calls, as the case before
             // shows; with it the calls of "main/sub" join them.
             f.recursive = true;
         },
         below},
        {"folder with a quote",
         [&](ZelFilterConfig& f) { f.folders = {index.Folder("O'Brien's calls")}; }, obrien},
        {"since a day",
         [](ZelFilterConfig& f) {
             f.timeFrameType = 11;
             // The same moment serves as the lower bound here and as the upper bound in the next
             // case. It parts the calls in two: those of "main" and its subfolder lie after it,
             // those of the quoted folder before it, so the two cases together cover the whole
             // index.
             f.timeFrameFrom = 1650000000;
         },
         below},
        {"until a day",
         [](ZelFilterConfig& f) {
             f.timeFrameType = 12;
             f.timeFrameTo = 1650000000;
         },
         obrien},
        {"longest calls",
         [](ZelFilterConfig& f) { f.durationMin = 3000; },
         {"call15.zel", "call17.zel", "call19.zel", "call21.zel", "call23.zel"}},
        {"duration between",
         [](ZelFilterConfig& f) {
             // Both bounds in one filter must narrow the same list. Either of them ignored would
             // let in calls such as call15.zel, which the case before finds with at least 3000.
             f.durationMin = 100;
             f.durationMax = 400;
         },
         {"call02.zel", "call04.zel"}},
        {"short ring",
         [](ZelFilterConfig& f) { f.ringTimeMax = 2; },
         {"call00.zel", "call04.zel", "call08.zel"}},
        {"long ring", [](ZelFilterConfig& f) { f.ringTimeMin = 23; }, {"call17.zel", "call21.zel"}},
        {"outgoing",
         [](ZelFilterConfig& f) { f.callDirection = ZelFilterConfig::kOutgoing; },
         {"call02.zel", "ob1.zel"}},
        {"incoming", [](ZelFilterConfig& f) { f.callDirection = ZelFilterConfig::kIncoming; },
         except(all, {"call02.zel", "ob1.zel"})},
        {"important", [](ZelFilterConfig& f) { f.important = 1; }, important},
        {"not important", [](ZelFilterConfig& f) { f.important = 0; }, except(all, important)},
        {"encrypted", [](ZelFilterConfig& f) { f.encrypted = 1; }, {"call03.zel", "ob1.zel"}},
        {"silenced", [](ZelFilterConfig& f) { f.silenced = 1; }, {"call06.zel"}},
        {"caller id", [](ZelFilterConfig& f) { f.callerIdMatch = "2125550007"; }, {"call01.zel"}},
        {"caller id mask",
         [](ZelFilterConfig& f) { f.callerIdMask = "212555000*"; },
         {"call00.zel", "call01.zel", "call04.zel", "call08.zel", "call11.zel", "call12.zel",
          "call15.zel", "call18.zel", "call19.zel", "call22.zel"}},
        {"dialled number",
         [](ZelFilterConfig& f) { f.dialledIdMatch = "5550100"; },
         {"call08.zel"}},
        {"file mask",
         [](ZelFilterConfig& f) { f.fileMask = "call2*"; },
         {"call20.zel", "call21.zel", "call22.zel", "call23.zel", "call24.zel"}},
        {"file list",
         [&](ZelFilterConfig& f) {
             f.fileList = {index.Path(index.calls[7]), index.Path(index.calls[26])};
         },
         {"call07.zel", "ob1.zel"}},
        {"criteria together",
         [&](ZelFilterConfig& f) {
             // Every criterion must hold at once. The important calls are 01, 05, 09, 13, 17 and
             // 21; the mask "20*" leaves 01, 09 and 17 of them; the least duration of 2000 then
             // drops 01, so 09 and 17 remain.
             f.folders = {index.Folder("main")};
             f.recursive = true;
             f.important = 1;
             f.extensionMask = "20*";
             f.durationMin = 2000;
         },
         {"call09.zel", "call17.zel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new filter for each case, so that no criterion of an earlier case stays set.
        ZelFilterConfig filter;
        filter.name = c.what;
        c.set(filter);
        CSonnexDoc document(index.cache);
        document.SetFilter(filter);
        // The spies are connected before the build starts; a signal sent earlier than that would
        // be lost and the wait below would run into its limit.
        QSignalSpy failed(&document, &CSonnexDoc::buildFailed);
        QSignalSpy building(&document, &CSonnexDoc::buildingChanged);
        document.CreateCallsListAsync(false);
        // The signal comes once when the build starts and once when it ends, so the second one
        // marks the end. qWaitFor keeps the event loop running meanwhile, for 20 seconds at most.
        ASSERT_TRUE(QTest::qWaitFor([&] { return building.count() == 2; }, 20000));
        // Looked at before the names, because a failed build also leaves an empty list and would
        // otherwise look like a criterion that matches nothing.
        EXPECT_FALSE(document.BuildFailed());
        EXPECT_EQ(failed.count(), 0);
        EXPECT_EQ(ListedNames(document), c.expected);
        EXPECT_EQ(document.GetCallCount(), static_cast<int32_t>(c.expected.size()));
    }
}

// A query that fails leaves an empty list and says so, so that the views can tell the person;
// the next build that works clears it.
TEST_P(CallListDocTest, AFailedQueryIsReportedAndAWorkingOneClearsIt) {
    CSonnexDoc document(index.cache);
    ZelFilterConfig filter;
    filter.extensionMask = "201";
    document.SetFilter(filter);
    // The extension mask needs this table for its condition, so the build's select fails while the
    // name is away. Renaming keeps the rows, and the table can be put back for the second half.
    index.Query("ALTER TABLE [extensions] RENAME TO [extensions_away]");
    QSignalSpy failed(&document, &CSonnexDoc::buildFailed);
    document.CreateCallsListAsync(false);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_TRUE(document.BuildFailed());
    EXPECT_EQ(document.GetCallCount(), 0);
    EXPECT_TRUE(
        Logged("ZelList - *** ERROR *** std exception 'select failed' while creating "
               "calls list.\n"));

    index.Query("ALTER TABLE [extensions_away] RENAME TO [extensions]");
    document.CreateCallsList(false);
    EXPECT_FALSE(document.BuildFailed());
    // Still the one signal of the first build: the working build clears the state without
    // reporting a failure again.
    EXPECT_EQ(failed.count(), 1);
    // The four calls of extension 201 that the criterion test lists too: call17.zel, ob0.zel,
    // ob1.zel and ob2.zel.
    EXPECT_EQ(document.GetCallCount(), 4);
}

// Which calls a number matches tells the number: a query that tests a field the user may not
// see is refused like a failed one; the same query for a user who sees it lists its calls.
TEST_P(CallListDocTest, AQueryByAFieldTheUserMayNotSeeIsRefused) {
    std::vector<std::string> every;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        every.push_back(field.key);
    // The index takes dialled numbers from number-plan callers; the small index has none.
    index.Query("UPDATE [calls] SET [dialledid]='3125550100'");
    const struct {
        const char* field;
        std::function<void(ZelFilterConfig&)> criterion;
    } cases[] = {
        {zel_field::kCallerId, [](ZelFilterConfig& f) { f.callerIdMask = "212*"; }},
        {zel_field::kDialledNumber, [](ZelFilterConfig& f) { f.dialledIdMask = "312*"; }},
        {zel_field::kExtension, [](ZelFilterConfig& f) { f.extensionMask = "201"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ZelFilterConfig filter;
        c.criterion(filter);
        // Everything but the tested field is allowed, so a refusal can only come from that field.
        // The field must be among the built-in keys, since erase needs a position that exists.
        std::vector<std::string> seen = every;
        seen.erase(std::find(seen.begin(), seen.end(), c.field));
        ListAccess restricted;
        restricted.fields = ZelFieldAccess::Only(seen);
        // The user who sees the field goes first and must get calls, which proves that the
        // criterion matches something. The empty list of the restricted user is then the work of
        // the refusal.
        for (const bool sees : {true, false}) {
            CSonnexDoc document(index.cache);
            document.SetFilter(filter);
            document.SetAccess(sees ? ListAccess() : restricted);
            document.CreateCallsList(false);
            EXPECT_EQ(document.BuildFailed(), !sees);
            EXPECT_EQ(document.GetCallCount() > 0, sees);
        }
        // The message names the field, so the line of an earlier case cannot stand in for this
        // one.
        EXPECT_TRUE(Logged("ZelList - *** ERROR *** The query tests '" + std::string(c.field) +
                           "', which the user may not see.\n"));
    }
}

TEST_P(CallListDocTest, RemoveTakesTheSelectedCallsOutAndAnEmptySelectionChangesNothing) {
    auto document = index.MakeList();
    // Connected after the list is made, so that only the hints of the edits are counted.
    QSignalSpy hints(document.get(), &CSonnexDoc::updateAllViews);
    // A fresh list counts as modified, so the flag is cleared first; otherwise the checks could
    // not tell whether an edit set it.
    document->SetModified(false);
    const std::string none = TableOf({"no such call"}, "empty_selection");
    // Two kinds of nothing: no table at all, and a table without rows. Neither may mark the
    // document as modified or make the views reload.
    document->Remove("");
    document->Remove(none);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(hints.count(), 0);
    EXPECT_EQ(ListedNames(*document), NamesIn(""));

    document->Remove(TableOf({"call01.zel", "ob2.zel"}, "selection"));
    EXPECT_TRUE(document->IsModified());
    ASSERT_EQ(hints.count(), 1);
    EXPECT_EQ(hints.front().front().toInt(), CSonnexDoc::kHintCallsChanged);
    auto expected = NamesIn("");
    std::erase(expected, "call01.zel");
    std::erase(expected, "ob2.zel");
    EXPECT_EQ(ListedNames(*document), expected);
    EXPECT_EQ(document->GetCallCount(), static_cast<int32_t>(expected.size()));

    // Crop keeps what is both in the selection and still in the list. call01.zel was removed
    // above, so of the three names only call05.zel and call06.zel remain; a crop that simply took
    // over the selection would bring it back.
    document->Crop(TableOf({"call05.zel", "call06.zel", "call01.zel"}, "keep"));
    EXPECT_EQ(ListedNames(*document), (std::vector<std::string>{"call05.zel", "call06.zel"}));
    EXPECT_EQ(document->GetCallCount(), 2);
}

// Both edits are written to the recording, its file log (in the acting user's name, with the
// audit lines of every file-log entry) and the index.
TEST_P(CallListDocTest, CommentAndImportantLandInTheRecordingAndTheIndex) {
    SetLoggedInUserName("anna");
    CQmAppLogs::Get().SecurityLogger().SetFolder(index.dir.path());
    auto document = index.MakeList();
    const ListCall& call = index.calls[4];
    const std::string path = index.Path(call);
    QSignalSpy hints(document.get(), &CSonnexDoc::updateAllViews);
    // Checks one file-log entry in both logs: the security log names the user and the file, the
    // main log the file and the status. It reads the security log anew at each call, so it has to
    // be called after the edit it checks.
    auto audited = [&](const std::string& entry) {
        SCOPED_TRACE(entry);
        EXPECT_NE(ReadWholeFile(CQmAppLogs::Get().SecurityLogger().GetCurrentPath())
                      .find("Zel File - " + entry + ", user: 'anna', file: '" + path + "'\n"),
                  std::string::npos);
        EXPECT_TRUE(
            Logged("Zel File - Logged: '" + entry + "', to file: '" + path + "', status: 0.\n"));
    };

    // The spaces and the line end around the text are trimmed before it is saved, while the quotes
    // inside must survive both the recording and the SQL of the index.
    ASSERT_TRUE(document->SaveComment(path, "  call back 'soon'  \n"));
    ZelFile recording;
    ASSERT_TRUE(recording.Open(path));
    EXPECT_EQ(recording.GetComment(), "call back 'soon'");
    std::string log;
    recording.GetLog(log);
    EXPECT_NE(log.find(" User 'anna': Modified comment\n"), std::string::npos) << log;
    // Closed before the next edit, which has to write to this same recording.
    recording.Close(false);
    audited("Modified comment");
    EXPECT_NE(ReadWholeFile(CQmAppLogs::Get().SecurityLogger().GetCurrentPath())
                  .find("DBList - Saved comment 'call back 'soon'' to file '" + path + "'.\n"),
              std::string::npos);
    EXPECT_EQ(index.Query("SELECT [comment] FROM [calls] WHERE [file_name]='" + call.name + "'"),
              std::vector<std::string>{"call back 'soon'"});
    EXPECT_TRUE(Logged("DBList - Saved comment 'call back 'soon'' to file '" + path + "'.\n"));
    ASSERT_EQ(hints.count(), 1);
    // Only a value of a listed call changed, not which calls are listed, so the views get a
    // different hint from the one that Remove sends.
    EXPECT_EQ(hints.front().front().toInt(), CSonnexDoc::kHintValuesChanged);

    // The index has no call with this path, so there is no row to update and the save reports
    // failure.
    EXPECT_FALSE(document->SaveComment(index.dir.File("main/none.zel"), "x"));
    EXPECT_TRUE(Logged("DBList - *** ERROR ** Could not get call id for call: "));

    // Unlike SaveComment, which takes the path of one recording, this edit takes a selection
    // table; one call in it is enough here.
    ASSERT_TRUE(document->MarkImportant(TableOf({call.name}, "important_selection"), true));
    ASSERT_TRUE(recording.Open(path));
    EXPECT_EQ(recording.GetImportant(), 1u);
    recording.GetLog(log);
    EXPECT_NE(log.find(" User 'anna': Set field 'important' to 1\n"), std::string::npos) << log;
    recording.Close(false);
    audited("Set field 'important' to 1");
    EXPECT_EQ(index.Query("SELECT [important] FROM [calls] WHERE [file_name]='" + call.name + "'"),
              std::vector<std::string>{"1"});
    // The name is set for the whole process, and later cases would otherwise write their entries
    // as this user.
    SetLoggedInUserName("");
}

// A user who may listen and view scores, but neither change recordings nor score calls,
// changes nothing through the list's edits: each is refused with a log line and a message,
// the recording keeps every byte and the index row every value.
TEST_P(CallListDocTest, EditsOfAUserWithoutTheirRightChangeNeitherTheRecordingNorTheIndex) {
    // Takes the place of the fixture's user for this case. The rights to encrypted calls and all
    // folders are included so that the call is surely listed, and a refusal can only be due to the
    // missing right to edit or score.
    SignedIn listener(index.dir.path(), ZelRight::kListenToCalls | ZelRight::kViewScores |
                                            ZelRight::kAccessEncryptedCalls |
                                            ZelRight::kFullFolderAccess);
    ASSERT_TRUE(listener.ok);
    std::vector<std::string> told;
    // The handler refers to the local vector, so it must be taken out again before this case ends.
    ZelSecurity::Instance()->SetRefusalHandler(
        [&told](const std::string& text) { told.push_back(text); });
    auto document = index.MakeList();
    const ListCall& call = index.calls[4];
    const std::string path = index.Path(call);
    const std::string selection = TableOf({call.name}, "refused_selection");
    ZelScoreForm page;
    page.SetTitle("Quality");
    // All values the edits below could change, joined into one string. COALESCE is needed because
    // joining a NULL makes the whole string NULL, and a change in another column would then go
    // unseen.
    const std::string row =
        "SELECT COALESCE([comment],'') || '|' || [important] || '|' || [bookmarks] || '|' || "
        "[has_score] || '|' || COALESCE([score],'') FROM [calls] WHERE [file_name]='" +
        call.name + "'";

    const struct {
        const char* what;
        const char* right;
        std::function<bool()> edit;
    } cases[] = {
        {"comment", "Modify and save call files",
         [&] { return document->SaveComment(path, "rewritten by a listener"); }},
        {"important", "Modify and save call files",
         [&] { return document->MarkImportant(selection, true); }},
        {"header field", "Modify and save call files",
         [&] {
             // This call gives no result to check, so the lambda returns false itself; for this
             // edit the refusal shows in the unchanged bytes and row and in the message.
             document->SetItemsHeaderField(selection, "important", 1);
             return false;
         }},
        {"bookmarks", "Modify and save call files",
         [&] {
             return document->UpdateBookmarks({{"mark", 8, 800}}, path);
         }},
        {"score", "Score Calls", [&] { return document->SaveScore(path, page); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew before each edit, so that a change is blamed on the edit that made it.
        const std::string bytes = ReadWholeFile(path);
        const std::vector<std::string> before = index.Query(row);
        // Emptied for each edit, so that the single message expected below belongs to this one.
        told.clear();
        EXPECT_FALSE(c.edit());
        // Compared inside EXPECT_TRUE so that a failure prints the short text and not two whole
        // recordings.
        EXPECT_TRUE(ReadWholeFile(path) == bytes) << "the recording was rewritten";
        EXPECT_EQ(index.Query(row), before);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told.front().find(std::string("\"") + c.right + "\""), std::string::npos)
            << told.front();
        EXPECT_TRUE(Logged("ZelSecurity - *** ERROR *** User 'restricted' may not "));
    }
    ZelSecurity::Instance()->SetRefusalHandler(nullptr);
}

// "Convert to .wav..." hands the selected recordings to the installed exporter and drops its
// table of paths; without an exporter, or with nothing selected, nothing is handed over.
TEST_P(CallListDocTest, ExportToWavHandsTheSelectedRecordingsToTheExporter) {
    auto document = index.MakeList();
    std::vector<std::vector<std::string>> handed;
    // The exporter belongs to the class and not to one document, and it refers to the local
    // vector, so it is removed below before the vector goes.
    CSonnexDoc::SetWavExporter(
        [&](const std::vector<std::string>& paths, const std::unordered_map<std::string, char>&) {
            handed.push_back(paths);
        });
    document->ExportToWav(TableOf({"call02.zel", "ob1.zel"}, "wav_selection"));
    document->ExportToWav(TableOf({"no such call"}, "empty_selection"));
    CSonnexDoc::SetWavExporter({});
    // No exporter is installed any more: the call must return quietly and log how many recordings
    // it did not hand over, here 1.
    document->ExportToWav(TableOf({"call03.zel"}, "late_selection"));

    std::vector<std::string> expected;
    for (const ListCall& call : index.calls)
        if (call.name == "call02.zel" || call.name == "ob1.zel")
            expected.push_back(index.Path(call));
    // Three exports, one hand-over: the empty selection must not reach the exporter, not even with
    // an empty list of paths.
    ASSERT_EQ(handed.size(), 1u);
    // The order of the paths is not part of what is checked, so both sides are sorted.
    std::sort(handed[0].begin(), handed[0].end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handed[0], expected);
    // The table of paths made for the export must be gone, or a long session would gather one for
    // each export.
    EXPECT_TRUE(index.TempTables("file_list%").empty());
    EXPECT_TRUE(Logged("ZelList - ExportToWav() is not available yet; 1 calls not handed over.\n"));
}

TEST_P(CallListDocTest, ABuildOnTheListThreadTellsTheViewsWhenDone) {
    CSonnexDoc document(index.cache);
    QSignalSpy hints(&document, &CSonnexDoc::updateAllViews);
    QSignalSpy building(&document, &CSonnexDoc::buildingChanged);
    document.CreateCallsListAsync(false);
    // The flag is set by the time the call returns, so a view that asks right away does not take
    // the old list for the finished one.
    EXPECT_TRUE(document.IsBuilding());
    ASSERT_TRUE(hints.wait(20000));
    EXPECT_FALSE(document.IsBuilding());
    EXPECT_EQ(hints.front().front().toInt(), CSonnexDoc::kHintCallsChanged);
    EXPECT_EQ(document.GetCallCount(), static_cast<int32_t>(index.calls.size()));
    // One change when the build began and one when it ended; a repeat in between would show as a
    // third.
    ASSERT_EQ(building.count(), 2);

    // An empty list is a list with no calls, not all of them.
    document.CreateCallsList(true);
    EXPECT_EQ(document.GetCallCount(), 0);
}

TEST_P(CallListDocTest, AReportIsBuiltForTheListAndHandedToTheReportWindow) {
    TempDir temp;
    // Sends temporary files to a folder of this case, so that the path of the report database can
    // be checked. It stays set until reportReady has come, because the database is made during the
    // build.
    setenv("TMPDIR", temp.path().c_str(), 1);
    CSonnexDoc::SetReportList({"/reports/Calls per day.rpt", "/reports/Durations.rpt"});
    auto document = index.MakeList();
    document->SetTitle(QStringLiteral("Main folder"));
    QSignalSpy opened(document.get(), &CSonnexDoc::reportReady);

    // "Report 3" with two reports does nothing.
    document->OpenReport(2);
    // First the jobs run out, then the signals they queued for this thread are delivered; only
    // after both does a count of 0 prove that no report is coming.
    list_jobs::WaitForAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 0);

    // Reports are counted from 0, so 1 is "Durations.rpt", while the 2 above lies one past the end
    // of the list.
    document->OpenReport(1);
    ASSERT_TRUE(opened.wait(20000));
    unsetenv("TMPDIR");
    const QString path = opened.front().at(0).toString();
    // The title joins the list's title with the report's file name, without its folder and
    // extension.
    EXPECT_EQ(opened.front().at(1).toString(), QStringLiteral("Main folder - Report: Durations"));
    ASSERT_TRUE(
        path.startsWith(QStringLiteral(".\\|driver={SQLite3 ODBC Driver};database=file://") +
                        QString::fromStdString(temp.path()) + QStringLiteral("/db")));
    // The text has three parts divided by '|': ".\", the connection string of the database, and
    // the path of the report. The connection below is opened with the middle one.
    EXPECT_TRUE(path.endsWith(QStringLiteral(";|/reports/Durations.rpt")));
    EXPECT_TRUE(Logged("ZelList - Opening Report '" + path.toStdString() + "'"));

    // The file, a database of its own whatever the index's engine, holds the list's calls and
    // the facts; a SQLite index that took the calls across no longer has it attached.
    if (GetParam() == SqlDialect::Engine::kSQLite) {
        // Leaves out the two names SQLite itself uses, so a report database still attached would
        // make the count 1.
        EXPECT_EQ(index.Query("SELECT count(*) FROM pragma_database_list WHERE name NOT IN "
                              "('main','temp')"),
                  std::vector<std::string>{"0"});
    }
    std::string completed;
    const auto report =
        ODBCClient::DriverConnect(path.section(QLatin1Char('|'), 1, 1).toStdString(), completed);
    ASSERT_TRUE(report);
    // One row for each call of the index, since this list was made without any limit.
    EXPECT_EQ(QueryColumn(report, "SELECT count(*) FROM [ReportTable]"),
              std::vector<std::string>{std::to_string(index.calls.size())});
    EXPECT_EQ(QueryColumn(report, "SELECT [value] FROM [Comments] WHERE [name]='ListName'"),
              std::vector<std::string>{"Main folder"});
    // The list of reports is shared by all documents, so it is emptied for the cases that follow.
    CSonnexDoc::SetReportList({});
}

INSTANTIATE_TEST_SUITE_P(Engines, CallListDocTest, SONNEX_TEST_ENGINES);

}  // namespace
