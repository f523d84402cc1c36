/*
 * Builds report databases from listed calls and compares their contents with known values. Insert
 * writes a recording and indexes it, List puts chosen call ids in a temporary table, and
 * list_report::Build copies those calls into a separate SQLite file, which the tests read back
 * through Sqlite3. The temporary table belongs to one connection, so List and Build must both use
 * db.GetConnection(). Log lines are collected by the fixture, because a failed build returns only
 * an empty connection string and its cause appears in the log.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "index/ZelCallsDatabase.h"
#include "recording/ZelBuiltInFields.h"
#include "reports/ListReport.h"
#include "reports/ZelReportData.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/Sqlite3Cli.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace fs = std::filesystem;

namespace {

// An index of calls with known values; tests list some of them in a temporary table. Each case
// runs on every engine the index can live in; the report database is an SQLite file on both.
class ReportDatabaseTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    // The engine check comes first, so nothing is opened for an engine that is missing. The time
    // zone is fixed because the expected dates, weekdays and hours are written in UTC; tzset makes
    // the C library take up the change.
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        setenv("TZ", "UTC", 1);
        tzset();
        MainLog()->SetFolder(dir.path());
        MainLog()->SetLineCallback([this](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(db.Open(test_databases::NewDatabase(GetParam(), dir.File("CallsData.db"))));
        fs::create_directories(dir.File("rec"));
    }
    // The callback holds this fixture's address, so it is removed before the fixture and its log
    // vector are destroyed.
    void TearDown() override { MainLog()->SetLineCallback({}); }

    // Returns the id the index gave the recording, looked up by its path. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    uint64_t Insert(const std::string& name, const TestCall& call) {
        const std::string path = dir.File("rec/" + name);
        WriteRecording(path, call);
        EXPECT_TRUE(db.AddCallFromFile(path));
        return db.GetCallID(path);
    }
    // A temporary table of the given call ids, as a call list keeps it.
    std::string List(const std::vector<uint64_t>& ids) {
        // The old table is dropped first, so a test can call this repeatedly on one connection.
        // The ids are a primary key, so a duplicate id makes its insert fail.
        const auto statement = sqlrun::NewStatement(db.GetConnection());
        EXPECT_TRUE(sqlrun::Exec(*statement, "DROP TABLE IF EXISTS [SNX2_list1];"));
        EXPECT_TRUE(sqlrun::Exec(
            *statement, "CREATE TEMP TABLE [SNX2_list1] ([call_id] INTEGER PRIMARY KEY);"));
        for (const uint64_t id : ids)
            EXPECT_TRUE(sqlrun::Exec(
                *statement, "INSERT INTO [SNX2_list1] VALUES (" + std::to_string(id) + ");"));
        return "SNX2_list1";
    }
    // Matches any part of a line, so callers can leave out whatever the logger or the SQL text
    // adds around it.
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    TempDir dir;
    ZelCallsDatabase db;
    std::vector<std::string> log;
};

TEST_P(ReportDatabaseTest, ListedCallsTheirScoresAndFactsReachTheFile) {
    TestCall incoming;  // caller id of a full number and call type 2: incoming
    incoming.terminal = "Front desk";
    incoming.duration = 95;
    incoming.time = 1699831800;  // Sunday 2023-11-12 23:30 UTC
    incoming.comment = "Angry, \"very\"";
    // The two numbers come out as the score: 3 of 3 + 1 gives 75 per cent for Quality, 1 of 1 + 1
    // gives 50 for Compliance.
    incoming.scorePages = {MakeScorePage("Quality", 3, 1), MakeScorePage("Compliance", 1, 1)};
    TestCall outgoing;
    outgoing.terminal = "201";
    outgoing.callType = 3;
    outgoing.ringTime = 0;
    outgoing.duration = 40;
    outgoing.time = 1699866000;  // Monday 2023-11-13 09:00
    TestCall internal;           // too short a number and no ring time: no direction
    internal.terminal = "201";
    internal.callerId = "1234";
    internal.callType = 0;
    internal.ringTime = 0;
    internal.duration = 7;
    internal.time = 1699880400;  // Monday 13:00
    // Indexed but not listed, so neither this call nor its score card may turn up in the report.
    TestCall unlisted;
    unlisted.scorePages = {MakeScorePage("Quality", 1, 0)};
    const uint64_t a = Insert("a.zel", incoming);
    const uint64_t b = Insert("b.zel", outgoing);
    const uint64_t c = Insert("c.zel", internal);
    Insert("d.zel", unlisted);

    const std::string file = dir.File("report.db");
    const list_report::Result result = list_report::Build(db.GetConnection(), List({a, b, c}),
                                                          {"alice", "Monday's calls", {}}, file);
    EXPECT_EQ(result.connectionString, "driver={SQLite3 ODBC Driver};database=file://" + file +
                                           ";Server=;syncpragma=NORMAL;timeout=10000;fksupport=1;");
    EXPECT_TRUE(Logged("ZelReport - done, added 3 records to report."));
    EXPECT_TRUE(Logged("ZelReport - Closing database '" + file + "'."));

    // The incoming call has direction 73 and its 95 seconds in duration_in; the outgoing one has
    // 79 and its 40 in duration_out. Without a direction both stay 0 and only duration holds the
    // 7. Weekdays count from Monday as 0, so Sunday is 6, and 23:30 has rounded_time 23. NULL is
    // printed as nothing, hence the empty direction.
    EXPECT_EQ(Sqlite3(file,
                      "SELECT [operator],[date_time],[caller_id],[direction],[duration_in],"
                      "[duration_out],[duration],[week_day],[rounded_time],[comment] "
                      "FROM [ReportTable] ORDER BY [call_id];"),
              "Front desk|2023-11-12 23:30:00|2125551234|73|95|0|95|6|23|Angry, \"very\"\n"
              "201|2023-11-13 09:00:00|2125551234|79|0|40|40|0|9|\n"
              "201|2023-11-13 13:00:00|1234||0|0|7|0|13|");
    EXPECT_EQ(Sqlite3(file, "SELECT [name]||'='||[value] FROM [Comments] ORDER BY rowid;"),
              "GeneratedBy=Sonnex 2\nUser=alice\nListName=Monday's calls");
    // The listed call's two cards and their answered questions; the unlisted call's card stays
    // out.
    EXPECT_EQ(Sqlite3(file,
                      "SELECT [call_id]||' '||[title]||' '||[score_pct] FROM [ScoreCard] "
                      "ORDER BY [title];"),
              std::to_string(a) + " Compliance 50\n" + std::to_string(a) + " Quality 75");
    // Looks for answers whose card was not copied; there must be none.
    EXPECT_EQ(Sqlite3(file,
                      "SELECT count(*) FROM [ScoreCardItems] WHERE [score_card_id] NOT IN "
                      "(SELECT [score_card_id] FROM [ScoreCard]);"),
              "0");
    // Quality has 3 + 1 answers and Compliance 1 + 1, which makes six. The unlisted card's single
    // answer would make it seven.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM [ScoreCardItems];"), "6");
    EXPECT_EQ(Sqlite3(file, "SELECT group_concat([dow]||[day],' ') FROM [DayOfWeek];"),
              "0MON 1TUE 2WED 3THU 4FRI 5SAT 6SUN");
    // One row for each hour, starting at midnight.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*),min([theTime]) FROM [TimeOfDay];"), "24|00:00:00");
    EXPECT_EQ(Sqlite3(file,
                      "SELECT [theTime]||' '||[t24]||' '||[t12] FROM [TimeOfDay] WHERE "
                      "[t24] IN ('00:00','12:00','13:00') ORDER BY 1;"),
              "00:00:00 00:00 12:00 AM\n12:00:00 12:00 12:00 PM\n13:00:00 13:00 1:00 PM");
    // Every day and hour once, and each call in its own slot.
    EXPECT_EQ(Sqlite3(file, "SELECT count(*),count([call_id]) FROM [CallsWeekDayXTime];"), "168|3");
    // 23:30 falls in the slot that begins at 23:00. The grid has 7 * 24 = 168 rows, and
    // count([call_id]) above skips the NULL slots, leaving the three calls.
    EXPECT_EQ(Sqlite3(file, "SELECT [day]||' '||[t24] FROM [CallsWeekDayXTime] WHERE [call_id]=" +
                                std::to_string(a) + ";"),
              "SUN 23:00");

    // Detached again: the index connection sees no [report] schema any more.
    if (GetParam() == SqlDialect::Engine::kSQLite) {
        EXPECT_EQ(QueryColumn(db.GetConnection(),
                              "SELECT count(*) FROM pragma_database_list WHERE name='report'"),
                  std::vector<std::string>{"0"});
    }
}

// A field the user may not see is not copied into the report database: its columns are NULL
// and the rest of the row as it is. The index keeps it.
TEST_P(ReportDatabaseTest, FieldsTheUserMayNotSeeAreNotCopied) {
    TestCall call;
    call.terminal = "Front desk";
    call.duration = 95;
    call.time = 1699831800;  // Sunday 2023-11-12 23:30 UTC
    call.comment = "Angry";
    call.scorePages = {MakeScorePage("Quality", 3, 1)};
    const uint64_t id = Insert("a.zel", call);
    // The index takes these from number-plan callers, which the test index has not.
    QueryColumn(db.GetConnection(),
                "UPDATE [calls] SET [dialledid]='3125550100',[area_code]='212'");
    std::vector<std::string> every;
    // Starts from the full set of keys; each case below takes one away, so a difference in the
    // result comes from that field alone.
    for (const ZelBuiltInField& field : BuiltInCallFields())
        every.push_back(field.key);
    const char* const kColumns =
        "SELECT [operator],[caller_id],[dialled_id],[direction],[duration_in],[duration],"
        "[week_day],[comment] FROM [ReportTable];";
    // The first case hides nothing and is the baseline. Hiding the direction also empties
    // duration_in, since the column that is filled would give the direction away, while the total
    // of 95 stays. Hiding the duration empties both columns, hiding the call time empties the
    // weekday, and hiding the score leaves the row alone but copies no cards.
    const struct {
        const char* hidden;
        const char* row;
        const char* cards;
    } cases[] = {
        {nullptr, "Front desk|2125551234|3125550100|73|95|95|6|Angry", "1"},
        {zel_field::kCallerId, "Front desk||3125550100|73|95|95|6|Angry", "1"},
        {zel_field::kDialledNumber, "Front desk|2125551234||73|95|95|6|Angry", "1"},
        {zel_field::kExtension, "|2125551234|3125550100|73|95|95|6|Angry", "1"},
        {zel_field::kComment, "Front desk|2125551234|3125550100|73|95|95|6|", "1"},
        {zel_field::kDirection, "Front desk|2125551234|3125550100|||95|6|Angry", "1"},
        {zel_field::kDuration, "Front desk|2125551234|3125550100|73|||6|Angry", "1"},
        {zel_field::kCallTime, "Front desk|2125551234|3125550100|73|95|95||Angry", "1"},
        {zel_field::kScore, "Front desk|2125551234|3125550100|73|95|95|6|Angry", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden ? c.hidden : "every field");
        std::vector<std::string> seen = every;
        // The hidden key must be among the built-in fields: erasing at end() is undefined.
        if (c.hidden)
            seen.erase(std::find(seen.begin(), seen.end(), c.hidden));
        // The distance from the start of the array is the case's index, giving report-0, report-1
        // and so on, so no case reads another's rows.
        const std::string file = dir.File(std::string("report-") + std::to_string(&c - cases));
        const list_report::Result result = list_report::Build(
            db.GetConnection(), List({id}), {"alice", "Calls", ZelFieldAccess::Only(seen)}, file);
        ASSERT_FALSE(result.connectionString.empty());
        EXPECT_EQ(Sqlite3(file, kColumns), c.row);
        EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM [ScoreCard];"), c.cards);
        // The area code is part of the caller's number.
        EXPECT_EQ(Sqlite3(file, "SELECT count([area_code]) FROM [ReportTable];"),
                  c.hidden == zel_field::kCallerId ? "0" : "1");
    }
    // Reads the index after the last case: hiding a field affects the copy and not the source.
    EXPECT_EQ(QueryColumn(db.GetConnection(), "SELECT [callerid] FROM [calls]"),
              std::vector<std::string>{"2125551234"});
}

TEST_P(ReportDatabaseTest, AnEmptyListStillGivesEveryDayAndHour) {
    Insert("a.zel", TestCall{});
    const std::string file = dir.File("empty.db");
    EXPECT_FALSE(list_report::Build(db.GetConnection(), List({}), {"bob", "None", {}}, file)
                     .connectionString.empty());
    // One call is indexed, so the zero counts come from the empty list and not from an empty
    // index. The 168 slots are present with no call in them.
    EXPECT_EQ(Sqlite3(file,
                      "SELECT (SELECT count(*) FROM [ReportTable]),(SELECT count(*) FROM "
                      "[ScoreCard]),(SELECT count(*) FROM [ScoreCardItems]),count(*),"
                      "count([call_id]) FROM [CallsWeekDayXTime];"),
              "0|0|0|168|0");
}

TEST_P(ReportDatabaseTest, FailuresAreLoggedAndNothingIsReportedBuilt) {
    Insert("a.zel", TestCall{});
    // Relies on the first call added to a new index getting id 1.
    const std::string list = List({1});
    struct Case {
        std::string file;
        std::string table;
        const char* logged;
    };
    // The first case fails while attaching, as the folder does not exist. The second fails after
    // attaching, when the calls are copied, so the build has to detach on its way out. A null text
    // means the log is not checked.
    const Case cases[] = {
        {dir.File("missing/r.db"), list, "Report - Query failed: SQL: ATTACH DATABASE '"},
        {dir.File("r1.db"), "SNX2_gone",
         "Report - *** ERROR *** Failed to create report calls "
         "table. SQL: INSERT INTO [report].[ReportTable]"},
        {"", list, nullptr},
    };
    for (const Case& c : cases) {
        // Otherwise a line from the previous case could satisfy the check.
        log.clear();
        const auto result = list_report::Build(db.GetConnection(), c.table, {}, c.file);
        EXPECT_TRUE(result.connectionString.empty()) << c.file;
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.logged;
        }
        // A failed build leaves the connection as it was: the next one attaches again.
        EXPECT_FALSE(list_report::Build(db.GetConnection(), list, {}, dir.File("ok.db"))
                         .connectionString.empty());
        // The next pass builds under this name again and needs to start without the file.
        fs::remove(dir.File("ok.db"));
    }
}

TEST_P(ReportDatabaseTest, AQuoteInTheFilePathCannotChangeTheStatement) {
    Insert("a.zel", TestCall{});
    // If the quote ended the SQL string early, the rest of the name would run as a statement. The
    // report must appear under exactly this name, and [calls] must still hold its one row.
    const std::string file = dir.File("it's'; DROP TABLE [calls]; --.db");
    EXPECT_FALSE(
        list_report::Build(db.GetConnection(), List({1}), {}, file).connectionString.empty());
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM [ReportTable];"), "1");
    EXPECT_EQ(QueryColumn(db.GetConnection(), "SELECT count(*) FROM [calls]"),
              std::vector<std::string>{"1"});
}

// Runs each TEST_P above once for each listed engine. The test below opens no index and is a plain
// TEST.
INSTANTIATE_TEST_SUITE_P(Engines, ReportDatabaseTest, SONNEX_TEST_ENGINES);

TEST(ReportFileTest, NewFilesAreUniquePrivateAndInTheTemporaryFolder) {
    TempDir dir;
    // The variable applies to the whole process, so it is unset again right after the two calls,
    // before a failing check could leave the test early.
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string first = list_report::NewReportFile();
    const std::string second = list_report::NewReportFile();
    unsetenv("TMPDIR");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(first).filename().string().substr(0, 2), "db");
    struct stat info {};
    // Succeeds only if the file is already there, so NewReportFile must create it and not just
    // make up a name.
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
