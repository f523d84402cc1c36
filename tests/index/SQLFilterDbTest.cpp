/*
 * Runs the conditions ZelSQLFilter builds against a real calls database and checks which rows come
 * back. Before a test, the fixture opens a new database for the engine under test and inserts the
 * rows of kCalls. A test then fills in a ZelFilterConfig or a filter, and Select turns it into a
 * condition, binds and runs it, and returns sorted file names. Many rows are near misses of one
 * another, so a condition that is too wide shows up as an extra name. File lists add state: the
 * filter keeps a temporary table on the same connection, and it goes when the filter does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "index/CallsTables.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelFilterConfig.h"
#include "index/ZelSQLFilter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace {

using Strings = std::vector<std::string>;

// One row to insert. kCalls fills it by position, so the order of the fields matters: a row ending
// in 1, 0, 0 is important, not encrypted and not silenced. Reordering the fields can change the
// meaning of the rows without a compile error.
struct Call {
    const char* folder;
    const char* file;
    const char* extension;
    const char* callerId;
    const char* dialledId;
    const char* direction;  // "" for NULL
    SQL_TIMESTAMP_STRUCT time;
    uint32_t duration;
    uint32_t ring;
    bool important;
    bool encrypted;
    bool silenced;
};

// Folders whose names differ only in case or where a LIKE or GLOB wildcard stands, so that a
// pattern built from a path without care matches the wrong ones ("/Rec/sub" is not below
// "/rec").
const Call kCalls[] = {
    {"/rec", "a.zel", "101", "5551234", "200", "I", {2024, 3, 9, 10, 0, 0, 0}, 5, 1, 1, 0, 0},
    {"/rec", "b_1.zel", "102", "o'brien", "201", "O", {2024, 3, 10, 0, 0, 0, 0}, 9, 3, 0, 1, 0},
    {"/rec", "bx1.zel", "101", "1' OR '1'='1", "", "I", {2024, 3, 10, 23, 0, 0, 0}, 10, 0, 0, 0, 1},
    {"/rec/sub", "c.zel", "2001", "5559999", "", "O", {2024, 3, 11, 0, 0, 1, 0}, 60, 12, 1, 0, 0},
    {"/rec/sub/deep",
     "d.zel",
     "Desk_1",
     "12345",
     "",
     "I",
     {2024, 3, 12, 8, 0, 0, 0},
     61,
     30,
     0,
     0,
     0},
    {"/rec_x", "e.zel", "DeskX1", "1234", "", "", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/recx", "f.zel", "101", "124", "", "O", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/Rec/sub", "g.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/a_b", "h.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/axb", "i.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/a_b/c", "j.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/x[1]*", "k.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/x[1]*/sub", "l.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
    {"/x1y/sub", "m.zel", "101", "", "", "I", {2024, 3, 12, 9, 0, 0, 0}, 0, 0, 0, 0, 0},
};

// Each case runs on every engine the index can live in.
class SQLFilterDbTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        // Day limits depend on the local zone, so it is fixed before any time is worked out. In
        // New York 10 March 2024 has only 23 hours, which the one-day case relies on.
        setenv("TZ", "America/New_York", 1);
        tzset();
        MainLog()->SetLineCallback([this](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(db.Open(test_databases::NewDatabase(GetParam(), dir.File("calls.db"))));
        for (const Call& call : kCalls)
            Insert(call);
    }
    void TearDown() override {
        // The callback holds this fixture's address and the logger outlives the test. It is
        // removed here because log, declared last, is destroyed before db, and a line logged while
        // db closes would go into a dead vector.
        MainLog()->SetLineCallback({});
        unsetenv("TZ");
        tzset();
    }

    // ASSERT_TRUE needs a function that returns void. A failed insert ends this call only; the
    // loop in SetUp goes on with the next row.
    void Insert(const Call& call) {
        ZelCallsDatabase::Table_calls& t = *db.CallsTable();
        const SQL_TIMESTAMP_STRUCT fileTime{2024, 1, 1, 0, 0, 0, 0};
        // Null leaves the numbering to the database. IdsNarrowTheCriteria counts on ids that
        // follow the order of kCalls, with a.zel as 1, so a row put in the middle of the table
        // would shift them.
        t.call_id.SetNull();
        t.folder_id.Set(db.GetFolderID(call.folder));
        t.file_name.Set(call.file);
        t.extension_id.Set(db.GetExtensionID(call.extension));
        t.dialledid.Set(call.dialledId);
        t.operator_id.SetNull();
        // A null direction is neither incoming nor outgoing: e.zel appears when no direction is
        // asked for, but not in the "outgoing" case.
        if (*call.direction) {
            t.direction.Set(call.direction);
        } else {
            t.direction.SetNull();
        }
        t.area_code.SetNull();
        t.callerid.Set(call.callerId);
        t.date_time.Set(call.time);
        t.important.Set(call.important);
        t.encrypted.Set(call.encrypted);
        t.silenced.Set(call.silenced);
        t.complete.Set(true);
        t.has_score.Set(false);
        t.bookmarks.Set(false);
        t.duration.Set(call.duration);
        t.ring_duration.Set(call.ring);
        t.comment.SetNull();
        t.transfers_list.SetNull();
        t.file_modified_date.Set(fileTime);
        t.file_create_date.Set(fileTime);
        t.last_seen.Set(fileTime);
        t.read_status.Set(0);
        t.pass_hash.SetNull();
        t.score.SetNull();
        t.system.SetNull();
        ASSERT_TRUE(t.InsertRow()) << call.file;
    }

    // The file names of the calls the filter's condition selects, joined as the call lists
    // join them.
    Strings Select(ZelSQLFilter& filter) {
        // Kept in a variable until the query has run, because the text and the values bound later
        // must belong to the same condition. With a file list, asking for it again would also
        // build the table again.
        SQLCondition where = filter.GetWhere();
        std::string sql =
            "SELECT [calls].[file_name] FROM [calls] INNER JOIN [folders] ON "
            "[folders].[folder_id]=[calls].[folder_id] LEFT JOIN extensions ON "
            "extensions.[extension_id]=[calls].[extension_id]";
        // A filter without criteria gives an empty condition, and a WHERE with nothing after it is
        // not valid SQL.
        if (!where.IsEmpty())
            sql += " WHERE " + where.Text();
        // Sorting by the only column makes the result comparable with the expected lists, which
        // are written in that order.
        sql += " ORDER BY 1;";
        auto statement = ODBCClient::AllocStatement(db.GetConnection());
        EXPECT_TRUE(ODBCClient::Succeeded(ODBCClient::Prepare(*statement, sql)));
        EXPECT_TRUE(where.Bind(*statement));
        EXPECT_TRUE(ODBCClient::Succeeded(ODBCClient::Execute(*statement))) << sql;
        Strings names;
        while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
            std::string name;
            ODBCClient::GetText(*statement, 260, name);
            names.push_back(name);
        }
        return names;
    }

    // The filter is a local that lives until the query is done; a temporary would not do, since a
    // file list's table is dropped with its filter.
    Strings Select(const ZelFilterConfig& config) {
        ZelSQLFilter filter(config, db.GetConnection());
        return Select(filter);
    }

    // Asks on the filter's own connection, because a temporary table belongs to the session that
    // made it and another connection would not list it.
    Strings TempTables() {
        auto statement = ODBCClient::AllocStatement(db.GetConnection());
        ODBCClient::ExecDirect(
            GetParam() == SqlDialect::Engine::kSQLite
                ? "SELECT name FROM sqlite_temp_master WHERE type='table' ORDER BY 1"
                : "SELECT table_name FROM information_schema.tables WHERE "
                  "table_type='LOCAL TEMPORARY' ORDER BY 1",
            *statement);
        Strings names;
        while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
            std::string name;
            ODBCClient::GetText(*statement, 260, name);
            names.push_back(name);
        }
        return names;
    }

    // A table name as the engine keeps it: PostgreSQL folds it to lower case.
    std::string AsStored(std::string name) const {
        if (GetParam() != SqlDialect::Engine::kSQLite)
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    // Midnight at the start of a local day, as seconds since the epoch. Local(2024, 3, 10) is
    // 05:00 UTC, as New York is still on winter time at that hour. It is right only after SetUp
    // has set the zone.
    static int64_t Local(int year, int month, int day) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        // Minus one makes mktime decide whether summer time applies; the zero left by the
        // initialiser would claim winter time for every date.
        local.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&local));
    }

    // Declared before db so that it is destroyed after it: the database is closed while its folder
    // still exists.
    TempDir dir;
    ZelCallsDatabase db;
    Strings log;
};

// Each case changes a default config in one respect or a few and lists every file that must come
// back, so both a missing and a surplus call fail it.
TEST_P(SQLFilterDbTest, FiltersSelectExactlyTheirCalls) {
    struct Case {
        const char* what;
        std::function<void(ZelFilterConfig&)> set;
        Strings files;
    } const cases[] = {
        {"everything",
         [](ZelFilterConfig&) {},
         {"a.zel", "b_1.zel", "bx1.zel", "c.zel", "d.zel", "e.zel", "f.zel", "g.zel", "h.zel",
          "i.zel", "j.zel", "k.zel", "l.zel", "m.zel"}},
        {"one folder",
         [](ZelFilterConfig& c) { c.folders = {"/rec/"}; },
         {"a.zel", "b_1.zel", "bx1.zel"}},
        {"folder and subfolders",
         [](ZelFilterConfig& c) {
             // The near misses are /rec_x, /recx and /Rec/sub. A bare prefix match on /rec would
             // add e.zel and f.zel, and one that ignores case would add g.zel.
             c.folders = {"/rec"};
             c.recursive = true;
         },
         {"a.zel", "b_1.zel", "bx1.zel", "c.zel", "d.zel"}},
        {"underscore in a folder",
         [](ZelFilterConfig& c) {
             // In LIKE an underscore matches any one character, so /a_b taken as a pattern would
             // also match /axb and add i.zel.
             c.folders = {"/a_b"};
             c.recursive = true;
         },
         {"h.zel", "j.zel"}},
        {"glob characters in a folder",
         [](ZelFilterConfig& c) {
             c.folders = {"/x[1]*"};
             c.recursive = true;
         },
         {"k.zel", "l.zel"}},
        {"case of a folder",
         [](ZelFilterConfig& c) {
             // Several folders are alternatives. Their near twins /rec/sub and /a_b must stay out,
             // and with them c.zel and h.zel.
             c.folders = {"/Rec/sub", "/axb"};
         },
         {"g.zel", "i.zel"}},
        {"one local day from its start",
         [](ZelFilterConfig& c) {
             c.timeFrameType = 13;
             // Fifteen hours after midnight is 16:00 on this short day, yet b_1.zel at 00:00 is
             // expected, so the time is taken back to the start of its day. The end cannot be
             // midnight plus 24 hours: that is 01:00 on the 11th and would let in c.zel at
             // 00:00:01.
             c.timeFrameFrom = Local(2024, 3, 10) + 15 * 3600;
         },
         {"b_1.zel", "bx1.zel"}},
        {"until a day, its first instant included",
         [](ZelFilterConfig& c) {
             c.timeFrameType = 12;
             // The limit lies one minute into the 10th. The call at exactly 00:00 is in, the one
             // at 23:00 that day is out.
             c.timeFrameTo = Local(2024, 3, 10) + 60;
         },
         {"a.zel", "b_1.zel"}},
        {"duration compared as a number",
         [](ZelFilterConfig& c) {
             // Both ends count: 10 and 60 are in, 9 and 61 are out. Compared as text, "5" lies
             // between "10" and "60", and a.zel would slip in.
             c.durationMin = 10;
             c.durationMax = 60;
         },
         {"bx1.zel", "c.zel"}},
        {"longest calls", [](ZelFilterConfig& c) { c.durationMin = 60; }, {"c.zel", "d.zel"}},
        {"ring time",
         [](ZelFilterConfig& c) { c.ringTimeMax = 9; },
         {"a.zel", "b_1.zel", "bx1.zel", "e.zel", "f.zel", "g.zel", "h.zel", "i.zel", "j.zel",
          "k.zel", "l.zel", "m.zel"}},
        {"outgoing",
         [](ZelFilterConfig& c) { c.callDirection = 2; },
         {"b_1.zel", "c.zel", "f.zel"}},
        {"important", [](ZelFilterConfig& c) { c.important = 1; }, {"a.zel", "c.zel"}},
        {"encrypted", [](ZelFilterConfig& c) { c.encrypted = 1; }, {"b_1.zel"}},
        {"silenced in a folder",
         [](ZelFilterConfig& c) {
             c.silenced = 1;
             c.folders = {"/rec"};
         },
         {"bx1.zel"}},
        {"caller id with a quote",
         [](ZelFilterConfig& c) { c.callerIdMatch = "o'brien"; },
         {"b_1.zel"}},
        {"caller id with SQL",
         [](ZelFilterConfig& c) { c.callerIdMatch = "1' OR '1'='1"; },
         {"bx1.zel"}},
        {"caller id mask", [](ZelFilterConfig& c) { c.callerIdMask = "555*"; }, {"a.zel", "c.zel"}},
        {"question mark stands for one character or more",
         [](ZelFilterConfig& c) { c.callerIdMask = "12?4*"; },
         {"d.zel", "e.zel"}},
        {"caller id text", [](ZelFilterConfig& c) { c.callerIdMask = "1234"; }, {"e.zel"}},
        {"dialled number", [](ZelFilterConfig& c) { c.dialledIdMatch = "201"; }, {"b_1.zel"}},
        {"extension mask with an underscore",
         [](ZelFilterConfig& c) { c.extensionMask = "Desk_*"; },
         {"d.zel"}},
        {"file mask with an underscore",
         [](ZelFilterConfig& c) { c.fileMask = "b_*"; },
         {"b_1.zel"}},
        {"everything together",
         [](ZelFilterConfig& c) {
             // The criteria are joined with AND. Of the five calls under /rec, the direction
             // removes b_1.zel and c.zel, and the extension mask removes d.zel with Desk_1. The
             // minimum of 5 keeps a.zel, which lasts exactly 5.
             c.folders = {"/rec"};
             c.recursive = true;
             c.callDirection = 1;
             c.durationMin = 5;
             c.extensionMask = "1*";
         },
         {"a.zel", "bx1.zel"}},
    };
    for (const auto& c : cases) {
        ZelFilterConfig config;
        c.set(config);
        EXPECT_EQ(Select(config), c.files) << c.what;
    }
}

TEST_P(SQLFilterDbTest, IdsNarrowTheCriteria) {
    ZelFilterConfig config;
    config.folders = {"/rec"};
    ZelSQLFilter filter(config, db.GetConnection());
    // The folder holds ids 1 to 3. Of the included ids only 2 and 3 are among them, and excluding
    // 3 leaves b_1.zel. Once the included list is empty it no longer limits anything, so a.zel
    // returns.
    filter.includeIds = {2, 3, 4, 5};
    filter.excludeIds = {3};
    EXPECT_EQ(Select(filter), (Strings{"b_1.zel"}));
    filter.includeIds.clear();
    EXPECT_EQ(Select(filter), (Strings{"a.zel", "b_1.zel"}));
}

TEST_P(SQLFilterDbTest, FileListSelectsTheListedCallsAndIsDroppedWithTheFilter) {
    ZelFilterConfig config;
    // Many more paths than one insert block holds; most are not in the index.
    for (int i = 0; i < 4500; ++i)
        config.fileList.push_back("/rec/none" + std::to_string(i) + ".zel");
    config.fileList.push_back("/rec/sub/c.zel");
    // Found only if the path is reduced to /rec/a.zel before it is compared with the stored folder
    // and name.
    config.fileList.push_back("/rec/../rec/a.zel");
    config.fileList.push_back("/Rec/sub/c.zel");  // not indexed: only /rec/sub/c.zel is
    config.fileList.push_back("/a_b/h.zel");
    std::string listTable;
    {
        ZelSQLFilter filter(config, db.GetConnection());
        // Both table names share one ending: were the list table SQLFilter7, the names table would
        // be SQLFilterFileNames7.
        listTable = filter.GetFileListTableName();
        EXPECT_EQ(listTable.rfind("SQLFilter", 0), 0u);
        EXPECT_EQ(filter.GetFileNamesTableName(),
                  "SQLFilterFileNames" + listTable.substr(std::string("SQLFilter").size()));
        // Asking for the condition is what creates and fills the table. The next check shows that
        // only the list of ids is left by then; the table of file names was a step on the way and
        // is gone.
        const SQLCondition condition = filter.GetCondition();
        EXPECT_EQ(condition.Text(), "(([calls].[call_id] IN [" + listTable + "]))");
        EXPECT_EQ(TempTables(), Strings{AsStored(listTable)});
        EXPECT_EQ(Select(filter), (Strings{"a.zel", "c.zel", "h.zel"}));
        // Built again for every condition.
        filter.fileList = {"/rec/sub/c.zel"};
        EXPECT_EQ(Select(filter), Strings{"c.zel"});
    }
    EXPECT_TRUE(TempTables().empty());  // dropped by its owner
}

TEST_P(SQLFilterDbTest, FailedFileListSelectsNoCall) {
    ZelSQLFilter filter(db.GetConnection());
    filter.fileList = {"/rec/a.zel"};
    // A table in the way makes the name table's creation fail.
    auto statement = ODBCClient::AllocStatement(db.GetConnection());
    ASSERT_TRUE(ODBCClient::Succeeded(ODBCClient::ExecDirect(
        "CREATE TEMP TABLE [" + filter.GetFileNamesTableName() + "] ([x] INTEGER);", *statement)));
    // Drops what was logged during the setup, so the count below covers this filter's work alone.
    log.clear();
    // A list that cannot be built must select nothing. Leaving the condition out instead would
    // select all calls.
    EXPECT_TRUE(Select(filter).empty());
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "ZelSQLFilter - Failed to create file list. SQL: CREATE TEMP TABLE [" +
                             filter.GetFileNamesTableName() +
                             "] ([folder] VARCHAR(1024), [file_name] VARCHAR(256));\n"),
              1);
    // The filter is still alive here, and even the table put in the way is gone: cleaning up after
    // the failure drops the tables by name.
    EXPECT_TRUE(TempTables().empty());
    // Without a connection there is no table either.
    ZelSQLFilter unconnected;
    unconnected.fileList = {"/rec/a.zel"};
    // The condition is false for every row, the same outcome as for a list that failed.
    EXPECT_EQ(unconnected.GetCondition().Text(), "((0=1))");
}

INSTANTIATE_TEST_SUITE_P(Engines, SQLFilterDbTest, SONNEX_TEST_ENGINES);

}  // namespace
