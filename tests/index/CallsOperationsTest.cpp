/*
 * Checks how a recording file becomes a row of the calls index with its extension and score cards,
 * and how later edits reach that row. The fixture opens a new database for the engine under test
 * and collects the log lines. A typical case fills a TestCall, lets Insert write it to disk and
 * index it, then compares what SQL reads back with literal text. Direction rules are global to the
 * process, so SetUp resets them and a case that needs others installs them itself. The last suite
 * checks two value formulas and needs no database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "index/CallsOperations.h"
#include "index/CallsTables.h"
#include "index/RecordingFacts.h"
#include "index/ZelCallsDatabase.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScorePages.h"
#include "settings/DialingPlan.h"
#include "settings/XMLSettings.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace fs = std::filesystem;

namespace {

// Each case runs on every engine the index can live in.
class CallsOperationsTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        // Comes before the database is opened, so that an engine this machine lacks skips the case
        // instead of failing it.
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        // Expected texts such as 22:13:20 are the UTC reading of 1700000000; in another time zone
        // they would differ. tzset makes the C library take up the new TZ.
        setenv("TZ", "UTC", 1);
        tzset();
        // The built-in rules unless a case builds a dialing plan's.
        GlobalDirectionRules::Replace({});
        MainLog()->SetFolder(dir.path());
        // The callback holds this fixture's address, so it must not stay installed once the
        // fixture is gone.
        MainLog()->SetLineCallback([this](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(db.Open(test_databases::NewDatabase(GetParam(), dir.File("CallsData.db"))));
        rec = dir.File("rec");
        fs::create_directories(rec);
    }
    // The log outlives the fixture. Without this reset, the next line logged would be pushed into
    // a destroyed vector. GoogleTest also runs TearDown after a skipped SetUp, where clearing the
    // callback does no harm.
    void TearDown() override { MainLog()->SetLineCallback({}); }

    std::vector<std::string> Query(const std::string& sql) {
        return QueryColumn(db.GetConnection(), sql);
    }
    std::string One(const std::string& sql) {
        const auto values = Query(sql);
        return values.empty() ? "<none>" : values.front();
    }
    // The text for this case's engine, where the engines write a value differently.
    std::string ForEngine(const std::string& sqlite, const std::string& postgres) const {
        return GetParam() == SqlDialect::Engine::kSQLite ? sqlite : postgres;
    }
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    // Inserts one recording and returns its call id.
    std::string Insert(const std::string& name, const TestCall& call) {
        WriteRecording(rec + "/" + name, call);
        EXPECT_TRUE(db.AddCallFromFile(rec + "/" + name));
        // The newest row has the highest id, as the database starts empty for each case. If the
        // first insert fails, max() over no rows still gives one NULL row, so the result is "NULL"
        // and a later std::stoull on it throws.
        return One("SELECT max([call_id]) FROM [calls]");
    }

    // Members are destroyed in reverse order: declared first, the folder outlasts the database
    // object whose file path lies in it.
    TempDir dir;
    ZelCallsDatabase db;
    std::string rec;
    std::vector<std::string> log;
};

TEST_P(CallsOperationsTest, NewCallRowCarriesTheRecordingsValues) {
    // The rules of the default dialing plan, as start-up installs them.
    GlobalDirectionRules::Replace(dialing_plan::BuildRules({}));
    TestCall call;
    call.terminal = "Line 7";
    call.callerId = ">2125551234";
    call.callType = 2;
    call.time = 1700000000;  // 2023-11-14 22:13:20 UTC
    call.duration = 95;
    // Both kinds of quote have to come back unchanged from the row.
    call.comment = "Caller's \"complaint\"";
    // The flags and read status are read back run together as 11100: important, complete and
    // bookmarks are 1, has_score and read_status are 0.
    call.important = 1;
    call.bookmarks = {{"greeting", 0, 800}};
    const std::string id = Insert("call 1.zel", call);

    EXPECT_EQ(One("SELECT e.[name] FROM [calls] c JOIN extensions e ON "
                  "e.[extension_id]=c.[extension_id]"),
              "Line 7");
    // PostgreSQL writes booleans and times its own way: they are given as SQLite writes them.
    EXPECT_EQ(
        Query(ForEngine("SELECT [file_name]||'|'||[callerid]||'|'||[direction]||'|'||"
                        "[date_time]||'|'||[duration]||'|'||[ring_duration]||'|'||[comment]||'|'||"
                        "[important]||[complete]||[bookmarks]||[has_score]||[read_status]||'|'||"
                        "ifnull([pass_hash],'-')||'|'||ifnull([score],'-')||'|'||"
                        "ifnull([area_code],'-') FROM [calls]",
                        "SELECT [file_name]||'|'||[callerid]||'|'||[direction]||'|'||"
                        "to_char([date_time],'YYYY-MM-DD HH24:MI:SS.MS')||'|'||[duration]||'|'||"
                        "[ring_duration]||'|'||[comment]||'|'||[important]::int||[complete]::int||"
                        "[bookmarks]::int||[has_score]::int||[read_status]||'|'||"
                        "ifnull([pass_hash]::text,'-')||'|'||ifnull([score],'-')||'|'||"
                        "ifnull([area_code],'-') FROM [calls]")),
        std::vector<std::string>{"call 1.zel|2125551234|I|2023-11-14 22:13:20.000|95|3|"
                                 "Caller's \"complaint\"|11100|-|-|212"});
    EXPECT_EQ(db.GetCallID(rec + "/call 1.zel"), std::stoull(id));
    EXPECT_EQ(db.GetFullPath(std::stoull(id)), rec + "/call 1.zel");
    // An unknown path gives 0, not an error, so callers can tell it from an indexed file by the id
    // alone.
    EXPECT_EQ(db.GetCallID(rec + "/missing.zel"), 0u);
}

// Reads one file under several rule lists. ReadForInsert is handed the rules, so the global ones
// stay as SetUp left them and no row is written.
TEST_P(CallsOperationsTest, OnlyANorthAmericanPlanSplitsOffAreaCodes) {
    TestCall call;
    // The last ten digits are 2125551234, so a split gives 212. The cases expect this with 9 set
    // as the plan's prefix and also without it.
    call.callerId = "<912125551234";
    WriteRecording(rec + "/plan.zel", call);
    struct Case {
        const char* name;
        DirectionRuleList rules;
        bool split;
        const char* dialled;
        const char* areaCode;
    };
    // Goes from settings through ReadPlan to BuildRules, so a case covers how the country and
    // prefix keys are read as well as the rules made from them.
    const auto plan = [](const char* country, const char* prefix) {
        XMLSettings settings;
        settings.PutString(dialing_plan::kCountryKey, country);
        settings.PutString(dialing_plan::kDialoutPrefixKey, prefix);
        return dialing_plan::BuildRules(dialing_plan::ReadPlan(settings));
    };
    // A country the plan does not know behaves like the default plan and splits. Guatemala is
    // given the prefix 9, as Canada is, to show that the country decides and not the prefix.
    const Case cases[] = {
        {"built-in rules", DefaultDirectionRules(), false, "", ""},
        {"default plan", plan("United States", ""), true, "", "212"},
        {"Canada with a prefix", plan("Canada", "9"), true, "", "212"},
        {"unknown country", plan("Atlantis", ""), true, "", "212"},
        {"United Kingdom", plan("United Kingdom", ""), false, "", ""},
        {"Guatemala", plan("Guatemala", "9"), false, "", ""},
    };
    for (const Case& c : cases) {
        const RecordingFacts facts = recording_facts::ReadForInsert(rec + "/plan.zel", c.rules);
        EXPECT_EQ(facts.numberPlanSplit, c.split) << c.name;
        EXPECT_EQ(facts.dialledId, c.dialled) << c.name;
        EXPECT_EQ(facts.areaCode, c.areaCode) << c.name;
    }
}

// Uses the built-in rules from SetUp. A rule that matches the number wins; ring time and call type
// count only when no rule settles the direction.
TEST_P(CallsOperationsTest, DirectionComesFromTheRulesThenFromRingTimeAndCallType) {
    struct Case {
        const char* callerId;
        uint32_t callType;
        uint32_t ring;
        const char* stored;
        const char* direction;
    };
    // The number 0441234567 shows the fallback: ring time 4 with type 0 gives I, ring time 0 with
    // type 7 gives O, and with both 0 there is nothing to go by, so the direction stays NULL.
    const Case cases[] = {
        {"<5551234", 2, 0, "5551234", "O"},  // seven digits: outgoing before the call type
        {"1234", 0, 9, "1234", "NULL"},      // internal, too short for the fallback
        {"2125551234", 3, 0, "2125551234", "O"},
        {"0441234567", 0, 4, "0441234567", "I"},  // no rule: ring time says incoming
        {"0441234567", 7, 0, "0441234567", "O"},
        {"0441234567", 0, 0, "0441234567", "NULL"},
    };
    // Numbers the files d0.zel, d1.zel and so on, since the cases share one folder and one table.
    int n = 0;
    for (const auto& c : cases) {
        TestCall call;
        call.callerId = c.callerId;
        call.callType = c.callType;
        call.ringTime = c.ring;
        const std::string id = Insert("d" + std::to_string(n++) + ".zel", call);
        // Joining a NULL with || makes the whole text NULL, so a missing direction is spelled out
        // first.
        EXPECT_EQ(One("SELECT [callerid]||' '||ifnull([direction],'NULL') FROM [calls] WHERE "
                      "[call_id]=" +
                      id),
                  std::string(c.stored) + " " + c.direction)
            << c.callerId;
    }
    // In the first case the rule says outgoing while call type 2 says incoming. The row keeps the
    // rule's O and the conflict is only logged, with the caller id as the file has it, '<'
    // included.
    EXPECT_TRUE(Logged("Call direction mismatch: incoming CID: <5551234, CallType: 2"));
}

TEST_P(CallsOperationsTest, ScorePagesBecomeCardsItemsAndTheScoreText) {
    TestCall call;
    // Page A has 3 Yes of 4 answers, 75 percent; page B has 5 of 8, 62.5 percent. The unanswered
    // question that MakeScorePage adds counts in neither.
    call.scorePages = {MakeScorePage("A", 3, 1), MakeScorePage("B", 5, 3)};
    const std::string id = Insert("scored.zel", call);
    EXPECT_EQ(One("SELECT [has_score]||' '||[score] FROM [calls]"), "1 A,75;B,62.5;");
    // The score is the sum of the weights answered Yes, here 3 and 5. SQLite writes a whole real
    // with ".0" and PostgreSQL without, hence the two spellings.
    EXPECT_EQ(Query("SELECT [title]||' '||[score]||' '||[score_pct]||' '||[scored_by] FROM "
                    "[score_cards] WHERE [call_id]=" +
                    id + " ORDER BY [title]"),
              (std::vector<std::string>{ForEngine("A 3.0 75.0", "A 3 75") + " supervisor",
                                        "B " + ForEngine("5.0", "5") + " 62.5 supervisor"}));
    // Answered questions only, each referring to its own card.
    EXPECT_EQ(Query("SELECT c.[title]||' '||count(*) FROM [score_card_items] i JOIN "
                    "[score_cards] c ON c.[score_card_id]=i.[score_card_id] GROUP BY c.[title] "
                    "ORDER BY 1"),
              (std::vector<std::string>{"A 4", "B 8"}));

    // The same title replaces its card and items; a new title adds a card.
    const uint64_t callId = std::stoull(id);
    // The pages are put into the recording too, so file and index agree when the rows are
    // compared. The file is saved and closed before the index is updated.
    ZelFile file;
    ASSERT_TRUE(file.Open(rec + "/scored.zel"));
    // One Yes and one No: A drops from 75 to 50 percent and from 4 items to 2. Leftovers of the
    // old card would show as a second A or a higher item count.
    auto again = MakeScorePage("A", 1, 1);
    ASSERT_TRUE(zelscore::PutScorePage(file, "A", again));
    auto third = MakeScorePage("C", 1, 0);
    ASSERT_TRUE(zelscore::PutScorePage(file, "C", third));
    ASSERT_TRUE(file.Save());
    file.Close(false);
    ASSERT_TRUE(db.UpdateScore(callId, *again));
    ASSERT_TRUE(db.UpdateScore(callId, *third));
    EXPECT_EQ(Query("SELECT [title]||' '||[score_pct] FROM [score_cards] ORDER BY [title]"),
              (std::vector<std::string>{ForEngine("A 50.0", "A 50"), "B 62.5",
                                        ForEngine("C 100.0", "C 100")}));
    EXPECT_EQ(Query("SELECT c.[title]||' '||count(*) FROM [score_card_items] i JOIN "
                    "[score_cards] c ON c.[score_card_id]=i.[score_card_id] GROUP BY c.[title] "
                    "ORDER BY 1"),
              (std::vector<std::string>{"A 2", "B 8", "C 1"}));
    // The score text is rebuilt from the three cards, B included although it was not updated. The
    // recording was written with important 0; after the score updates the row has 1.
    EXPECT_EQ(One("SELECT [important]||' '||[score] FROM [calls]"), "1 A,50;B,62.5;C,100;");
}

TEST_P(CallsOperationsTest, UpdatesKeepTheRowInStepWithTheFile) {
    const std::string id = Insert("u.zel", TestCall{});
    const uint64_t callId = std::stoull(id);
    // Plants a pass hash and a file time that the update has to replace; otherwise a column left
    // untouched could pass unnoticed.
    Query("UPDATE [calls] SET [pass_hash]=42, [file_modified_date]='2000-01-01 00:00:00'");

    ZelFile file;
    ASSERT_TRUE(file.Open(rec + "/u.zel"));
    file.SetComment("edited");
    file.SetImportant(1);
    ASSERT_TRUE(file.Save());
    file.Close(false);
    auto statement = ODBCClient::AllocStatement(db.GetConnection());
    // The caller supplies the file time, and the row must take this one rather than the time on
    // disk.
    const SQL_TIMESTAMP_STRUCT modified{2024, 5, 6, 7, 8, 9, 0};
    ASSERT_TRUE(db.UpdateCallFromFile(rec + "/u.zel", callId, *statement, modified));
    // No pass hash: SQLite keeps the empty text, PostgreSQL NULL.
    EXPECT_EQ(One(ForEngine("SELECT [comment]||' '||[important]||' '||[file_modified_date]||' '||"
                            "quote([pass_hash])||' '||[has_score] FROM [calls]",
                            "SELECT [comment]||' '||[important]::int||' '||[file_modified_date]||"
                            "' '||ifnull([pass_hash]::text,'''''')||' '||[has_score]::int FROM "
                            "[calls]")),
              "edited 1 2024-05-06 07:08:09 '' 0");

    // The quote and the "--" would end the text or start a comment if the value were pasted into
    // the SQL as it is.
    ASSERT_TRUE(db.SetComment(callId, "it's -- not SQL"));
    ASSERT_TRUE(db.SetBookmarksFlag(callId, true));
    EXPECT_EQ(One("SELECT [comment]||' '||[bookmarks] FROM [calls]"), "it's -- not SQL 1");
    // Marked up to date: the row's file time is the file's own again.
    EXPECT_NE(One("SELECT [file_modified_date] FROM [calls]"), "2024-05-06 07:08:09");

    // A file that cannot be opened makes the update return false and log its path, even though the
    // call id is valid.
    EXPECT_FALSE(db.UpdateCallFromFile(rec + "/gone.zel", callId, *statement, modified));
    EXPECT_TRUE(
        Logged("ZelCache - *** ERROR *** while opening file for update: " + rec + "/gone.zel'.\n"));
}

TEST_P(CallsOperationsTest, FoldersStayApartAndListFolderFirst) {
    // The names are near misses: '_' in a LIKE pattern matches the x of axb, and a and A differ
    // only in case, so the test needs a case-sensitive file system.
    for (const char* folder : {"a_b", "axb", "a", "a/b", "a b", "a-b", "A"}) {
        fs::create_directories(rec + "/" + folder);
        WriteRecording(rec + "/" + folder + "/x.zel");
        ASSERT_TRUE(db.AddCallFromFile(rec + "/" + folder + "/x.zel")) << folder;
    }
    EXPECT_NE(db.GetCallID(rec + "/a_b/x.zel"), db.GetCallID(rec + "/axb/x.zel"));
    EXPECT_NE(db.GetCallID(rec + "/a/x.zel"), db.GetCallID(rec + "/A/x.zel"));
    // A subfolder follows its parent directly: a/b comes before "a b" and a-b, although space and
    // '-' have lower byte values than '/'. Other characters keep byte order, so A precedes a.
    const std::vector<std::string> folders = db.GetFoldersList();
    EXPECT_EQ(folders, (std::vector<std::string>{rec + "/A", rec + "/a", rec + "/a/b", rec + "/a b",
                                                 rec + "/a-b", rec + "/a_b", rec + "/axb"}));
}

TEST_P(CallsOperationsTest, UnreadableFilesAreLoggedAndSkipped) {
    EXPECT_FALSE(db.AddCallFromFile(rec + "/missing.zel"));
    EXPECT_TRUE(
        Logged("Table calls: *** ERROR *** Could not load file '" + rec + "/missing.zel'.\n"));
    // This file exists but is no recording, so it fails at a later step than the missing one and
    // is logged as a warning, not an error.
    WriteWholeFile(rec + "/junk.zel", "not a recording");
    EXPECT_FALSE(db.AddCallFromFile(rec + "/junk.zel"));
    EXPECT_TRUE(
        Logged("ZelCache - ### WARNING ### Error loading Zel file '" + rec + "/junk.zel'.\n"));
    // Neither failure may leave a partial row behind.
    EXPECT_EQ(One("SELECT count(*) FROM [calls]"), "0");
}

TEST(CallsValuesTest, PassHashAndScoreTextFollowTheirFormulas) {
    EXPECT_EQ(calls_index::PassHash(""), 0u);
    // h = 'a' + 0x9E3779B9 for one byte; bytes above 127 count as negative.
    EXPECT_EQ(calls_index::PassHash("a"), 0x9E3779B9u + 'a');
    // The byte 0xFF counts as -1, giving 0x9E3779B8. Taken as 255 it would give 0x9E377AB8, and
    // hashes would depend on whether char is signed.
    EXPECT_EQ(calls_index::PassHash("\xff"), 0x9E3779B9u - 1u);
    // Each page adds "title,percent;", so a call without pages has an empty text.
    EXPECT_EQ(calls_index::ScoreText({}), "");
}

// TEST_P cases run only through this line, once for each listed engine.
INSTANTIATE_TEST_SUITE_P(Engines, CallsOperationsTest, SONNEX_TEST_ENGINES);

}  // namespace
