/*
 * Checks the calls index against real databases: its schema, its lookup of folders and extensions,
 * its rows and the upgrade of an older index. CallsDatabaseFixture gathers the log lines and reads
 * query results through the database's own connection, and two fixtures build on it, one for
 * SQLite alone and one that repeats its tests for each engine. Many tests open a second
 * ZelCallsDatabase on the same location, which tells stored data from data the first object merely
 * remembers. The log lines show whether a lookup added a row or found one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "index/CallsTables.h"
#include "index/ZelCallsDatabase.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace {

// Base is a plain or a parameterized test class, so both kinds of test share the log capture and
// the query helper.
template <typename Base>
class CallsDatabaseFixture : public Base {
protected:
    void SetUp() override {
        MainLog()->SetLineCallback([this](const std::string& line) { log.push_back(line); });
    }
    // The logger outlives the test and the callback writes to this object's log, so it has to be
    // removed before the object goes.
    void TearDown() override { MainLog()->SetLineCallback({}); }

    // First column of every row, through the database's own connection.
    std::vector<std::string> Column(ZelCallsDatabase& db, const std::string& sql) {
        // Also used for statements that give no rows, such as ALTER TABLE or INSERT: the first
        // fetch then fails and the list stays empty. A failed statement is reported with its text,
        // but the test goes on.
        std::vector<std::string> values;
        auto statement = ODBCClient::AllocStatement(db.GetConnection());
        EXPECT_TRUE(ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement))) << sql;
        while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
            // Room for 2047 characters and the terminator; a longer value arrives cut to that
            // length.
            char buffer[2048];
            SQLLEN indicator = 0;
            SQLGetData(statement->Handle(), 1, SQL_C_CHAR, buffer, sizeof(buffer), &indicator);
            // For a NULL column the driver sets only the indicator and leaves the buffer alone, so
            // the indicator has to be looked at before the buffer is read.
            values.push_back(indicator == SQL_NULL_DATA ? "NULL" : std::string(buffer));
        }
        return values;
    }

    std::vector<std::string> Schema(ZelCallsDatabase& db) {
        // SQLite stores no text for the indexes it makes itself, and joining a NULL would turn the
        // whole line into NULL, hence the ifnull.
        return Column(db,
                      "SELECT type||' '||name||' '||ifnull(sql,'') FROM sqlite_master "
                      "ORDER BY type, name");
    }

    size_t CountLines(const std::string& line) const {
        size_t count = 0;
        // Counts whole lines that are equal, so the text passed in has to end with the newline
        // that the log line has.
        for (const auto& entry : log)
            count += entry == line;
        return count;
    }

    TempDir dir;
    std::vector<std::string> log;
};

// The SQLite file itself: its schema texts, its place and its pragmas.
using CallsDatabaseTest = CallsDatabaseFixture<::testing::Test>;

// Each case runs on every engine the index can live in, on a database of its own that a second
// object can open again.
class CallsDatabaseEnginesTest
    : public CallsDatabaseFixture<::testing::TestWithParam<SqlDialect::Engine>> {
protected:
    void SetUp() override {
        // Comes first, so that an engine that is not there is left alone before a callback is set
        // or a database is made.
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        CallsDatabaseFixture::SetUp();
        // Kept for the whole test, so that a second object can open the same database. The file
        // path serves SQLite.
        location = test_databases::NewDatabase(GetParam(), dir.File("calls.db"));
    }
    bool IsSQLite() const { return GetParam() == SqlDialect::Engine::kSQLite; }

    // The tables and the indexes of the schema, as the engine's catalogue lists them.
    std::vector<std::string> Schema(ZelCallsDatabase& db) {
        if (IsSQLite())
            return CallsDatabaseFixture::Schema(db);
        // The catalogue gives no CREATE TABLE text here, so tables are compared by name only and
        // indexes by their full definition. ORDER BY 1 sorts the two joined lists as one by their
        // text.
        return Column(db,
                      "SELECT 'table '||table_name FROM information_schema.tables WHERE "
                      "table_schema='public' UNION ALL SELECT 'index '||indexname||' '||indexdef "
                      "FROM pg_indexes WHERE schemaname='public' ORDER BY 1");
    }
    std::vector<std::string> TableNames(ZelCallsDatabase& db) {
        return Column(db, IsSQLite() ? "SELECT name FROM sqlite_master WHERE type='table' "
                                       "ORDER BY name"
                                     : "SELECT table_name FROM information_schema.tables WHERE "
                                       "table_schema='public' ORDER BY 1");
    }
    // Indexes of our own naming, with their tables.
    std::vector<std::string> NamedIndexes(ZelCallsDatabase& db) {
        // The prefix leaves out the indexes an engine makes by itself for primary keys and UNIQUE
        // columns, whose names differ between engines.
        return Column(db, IsSQLite() ? "SELECT name||' '||tbl_name FROM sqlite_master WHERE "
                                       "type='index' AND name LIKE 'idx%' ORDER BY name"
                                     : "SELECT indexname||' '||tablename FROM pg_indexes WHERE "
                                       "schemaname='public' AND indexname LIKE 'idx%' ORDER BY 1");
    }

    DatabaseLocation location;
};

TEST_P(CallsDatabaseEnginesTest, ANewDatabaseGetsTheSchemaAndReopeningChangesNothing) {
    // Lives outside the block, because the first object must be closed before its schema is
    // compared with that of the reopened database.
    std::vector<std::string> schema;
    {
        ZelCallsDatabase db;
        ASSERT_TRUE(db.Open(location));
        EXPECT_EQ(TableNames(db),
                  (std::vector<std::string>{"calls", "extensions", "folders", "info", "params",
                                            "score_card_items", "score_cards"}));
        EXPECT_EQ(NamedIndexes(db),
                  (std::vector<std::string>{
                      "idx_idx_date_time calls", "idx_idx_file_create_date calls",
                      "idx_idx_file_modified_date calls", "idx_idx_file_name calls"}));
        // One version row for the schema and one each for three of the tables. Descending order
        // puts "Schema Version" first.
        EXPECT_EQ(
            Column(db, "SELECT [name]||'='||[value] FROM [info] ORDER BY [name] DESC"),
            (std::vector<std::string>{"Schema Version=1", "Folders Table Version=1",
                                      "Extensions Table Version=1", "Calls Table Version=1"}));
        if (IsSQLite()) {
            EXPECT_EQ(Column(db, "PRAGMA temp_store"), std::vector<std::string>{"1"});
        }
        schema = Schema(db);
        // Leaves a row behind, so that the reopening below shows that stored data is kept and not
        // only the schema.
        db.GetFolderID("/rec");
    }
    ZelCallsDatabase again;
    ASSERT_TRUE(again.Open(location));
    EXPECT_EQ(Schema(again), schema);
    // Still 4: opening a database again must not write the version rows a second time.
    EXPECT_EQ(Column(again, "SELECT count(*) FROM [info]"), std::vector<std::string>{"4"});
    EXPECT_EQ(Column(again, "SELECT [path] FROM [folders]"), std::vector<std::string>{"/rec"});
}

TEST_F(CallsDatabaseTest, DeclarationsGiveTheStoredTexts) {
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open(dir.File("calls.db")));
    // SQLite keeps the text of a CREATE TABLE statement as it was given, so the texts are compared
    // to the letter, down to the table name that has no brackets in the extensions table.
    EXPECT_EQ(db.FoldersTable()->GetCreateSQL(),
              "CREATE TABLE IF NOT EXISTS [folders] ([folder_id] INTEGER PRIMARY KEY,[path] "
              "VARCHAR(4096) NOT NULL UNIQUE,[last_scan] TIMESTAMP);");
    EXPECT_EQ(db.ExtensionsTable()->GetCreateSQL(),
              "CREATE TABLE IF NOT EXISTS extensions ([extension_id] INTEGER PRIMARY KEY,[name] "
              "VARCHAR(260) NOT NULL UNIQUE,[comment] VARCHAR(256));");
    EXPECT_EQ(db.ScoreCardsTable()->GetCreateSQL(),
              "CREATE TABLE IF NOT EXISTS [score_cards] ([score_card_id] INTEGER PRIMARY "
              "KEY,[call_id] INTEGER NOT NULL,[title] VARCHAR(1024) NOT NULL,[date_scored] "
              "TIMESTAMP NOT NULL,[scored_by] VARCHAR(1024),[score] REAL NOT NULL,[score_pct] "
              "REAL NOT NULL);");
    EXPECT_EQ(db.CallsTable()->RowSet().GetFields().size(), 28u);
}

TEST_F(CallsDatabaseTest, DefaultPathIsBelowTheDataRoot) {
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open());
    // Opening without an argument uses the default path, and the file exists afterwards.
    EXPECT_EQ(db.GetDefaultPath(), GetDataFolder() + "/Data/CallsData.db");
    EXPECT_TRUE(std::filesystem::exists(db.GetDefaultPath()));
}

TEST_F(CallsDatabaseTest, UnopenablePathThrows) {
    ZelCallsDatabase db;
    try {
        // SQLite creates a file that does not exist but not the folder above it, so this path
        // cannot be opened.
        db.Open(dir.File("missing/calls.db"));
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "could not connect to database");
    }
}

TEST_P(CallsDatabaseEnginesTest, FoldersAreFoundByTheirNormalForm) {
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open(location));
    const uint64_t id = db.GetFolderID("/rec/");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(db.GetFolderID("/rec"), id);
    // The path is put in order by its text: "/x/.." falls away and so do the slashes at the end,
    // which leaves "/rec". None of these folders has to exist.
    EXPECT_EQ(db.GetFolderID("/x/../rec//"), id);
    const uint64_t other = db.GetFolderID("/Rec");  // names differ in case: another folder
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, id);
    // A quote, a semicolon and an SQL command in a name must reach the table as plain data. The
    // same name has to be found again, and [calls] is counted below to show that it was not
    // dropped.
    const uint64_t quoted = db.GetFolderID("/calls/o'brien; DROP TABLE [calls]");
    EXPECT_NE(quoted, 0u);
    EXPECT_EQ(db.GetFolderID("/calls/o'brien; DROP TABLE [calls]"), quoted);
    EXPECT_EQ(CountLines("Table_folders: Added folder.  ID: " + std::to_string(id) + ", '/rec'.\n"),
              1u);
    // Repeated lookups come from the object's cache; another object finds the stored row.
    EXPECT_EQ(CountLines("Found folder.  ID: " + std::to_string(id) + ", '/rec'.\n"), 0u);
    EXPECT_EQ(db.CallsTable()->GetRecordCount(), 0);  // still there
    // The rows for "/rec", "/Rec" and the quoted name; the other spellings of "/rec" added none.
    EXPECT_EQ(db.FoldersTable()->GetRecordCount(), 3);
    ZelCallsDatabase again;
    ASSERT_TRUE(again.Open(location));
    EXPECT_EQ(again.GetFolderID("/rec"), id);
    // Both objects write to the same log, so this one line comes from the second object, which had
    // to ask the table.
    EXPECT_EQ(CountLines("Found folder.  ID: " + std::to_string(id) + ", '/rec'.\n"), 1u);
}

TEST_P(CallsDatabaseEnginesTest, ExtensionsAreAddedOnceThenFound) {
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open(location));
    const uint64_t id = db.GetExtensionID("Desk 4'1");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(db.GetExtensionID("Desk 4'1"), id);
    // As with folders, names that differ only in case are two extensions.
    EXPECT_NE(db.GetExtensionID("desk 4'1"), id);
    EXPECT_EQ(CountLines("Added extension.  ID: " + std::to_string(id) + ", 'Desk 4'1'.\n"), 1u);
    EXPECT_EQ(CountLines("Found extension.  ID: " + std::to_string(id) + ", 'Desk 4'1'.\n"), 0u);
    // AddExtension does not look for an existing row as GetExtensionID does, so the UNIQUE column
    // refuses the name, and 0 says that no row was added.
    EXPECT_EQ(db.AddExtension("Desk 4'1", "again"), 0u);  // UNIQUE
    EXPECT_EQ(CountLines("Table_extensions:  SQL statement failed: \"Desk 4'1\".\n"), 1u);
    const uint64_t commented = db.AddExtension("Reception", "front desk");
    // The first two rows were added by GetExtensionID, which sets no comment. The refused one left
    // no row, so there are three.
    EXPECT_EQ(Column(db,
                     "SELECT ifnull([comment],'NULL') FROM extensions ORDER BY "
                     "[extension_id]"),
              (std::vector<std::string>{"NULL", "NULL", "front desk"}));
    EXPECT_EQ(db.GetExtensionID("Reception"), commented);
    ZelCallsDatabase again;
    ASSERT_TRUE(again.Open(location));
    EXPECT_EQ(again.GetExtensionID("Desk 4'1"), id);
    EXPECT_EQ(CountLines("Found extension.  ID: " + std::to_string(id) + ", 'Desk 4'1'.\n"), 1u);
}

TEST_P(CallsDatabaseEnginesTest, RecreateEmptiesEveryTable) {
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open(location));
    ASSERT_NE(db.GetFolderID("/rec"), 0u);
    ASSERT_NE(db.GetExtensionID("201"), 0u);
    // Taken before the tables are emptied, to show that Recreate builds the same schema again.
    const auto schema = Schema(db);
    ASSERT_TRUE(db.Recreate());
    EXPECT_EQ(db.FoldersTable()->GetRecordCount(), 0);
    EXPECT_EQ(db.ExtensionsTable()->GetRecordCount(), 0);
    // This table is not left empty: the 4 version rows are written again.
    EXPECT_EQ(db.InfoTable()->GetRecordCount(), 4);
    EXPECT_EQ(Schema(db), schema);
}

TEST_P(CallsDatabaseEnginesTest, CallRowRoundTrip) {
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open(location));
    auto& calls = *db.CallsTable();
    // Year, month, day, hour, minute, second and fraction. The fraction is 0, so nothing can be
    // lost to an engine that stores whole seconds.
    const SQL_TIMESTAMP_STRUCT when{2023, 7, 14, 9, 30, 5, 0};
    calls.folder_id.Set(db.GetFolderID("/rec"));
    // A name beyond ASCII, given as UTF-16, has to come back unchanged.
    calls.file_name.Set(u"R\u00fcckruf 1.zel");
    calls.extension_id.Set(db.GetExtensionID("201"));
    calls.direction.Set("I");
    calls.callerid.Set("+44 20 7946 0018");
    calls.date_time.Set(when);
    calls.important.Set(true);
    calls.duration.Set(125);
    calls.file_modified_date.Set(when);
    calls.file_create_date.Set(when);
    calls.last_seen.Set(when);
    calls.read_status.Set(0);
    // Larger than the greatest signed 32-bit number, so a column or binding that is signed would
    // not give it back.
    calls.pass_hash.Set(0xFEEDBEEFu);
    ASSERT_TRUE(calls.InsertRow());
    uint64_t callId = 0;
    // Asked for right after the insert, before another insert can change the answer.
    ASSERT_TRUE(calls.GetLastInsertId(callId));
    // A row without its NOT NULL times is refused.
    calls.file_create_date.SetNull();
    // The fields keep their values after an insert, whether it worked or not. So only the time is
    // set to NULL here and put back below, and the second row takes its other values from the
    // first.
    EXPECT_FALSE(calls.InsertRow());
    calls.file_create_date.Set(when);
    calls.file_name.Set("second.zel");
    ASSERT_TRUE(calls.InsertRow());

    // The fields used for the inserts now receive the rows that are read. Sorting by id puts the
    // first row in front.
    ASSERT_TRUE(calls.RowSet().Open(calls.GetSelectSQL() + " ORDER BY [call_id];", 4));
    ASSERT_TRUE(calls.RowSet().Move(ODBCRowSet::kNext));
    uint64_t id = 0;
    uint32_t hash = 0;
    std::u16string name;
    bool important = false;
    ASSERT_TRUE(calls.call_id.Get(id));
    ASSERT_TRUE(calls.pass_hash.Get(hash));
    ASSERT_TRUE(calls.file_name.Get(name));
    ASSERT_TRUE(calls.important.Get(important));
    EXPECT_EQ(id, callId);
    EXPECT_EQ(hash, 0xFEEDBEEFu);
    EXPECT_EQ(name, u"R\u00fcckruf 1.zel");
    EXPECT_TRUE(important);
    // Neither field was set before the insert, so both must be stored as NULL and not as 0 or
    // false.
    EXPECT_TRUE(calls.operator_id.IsNull());
    EXPECT_TRUE(calls.encrypted.IsNull());
    ASSERT_TRUE(calls.RowSet().Move(ODBCRowSet::kNext));
    ASSERT_TRUE(calls.file_name.Get(name));
    EXPECT_EQ(name, u"second.zel");
    // Two rows and no more, so the refused insert left nothing behind.
    EXPECT_FALSE(calls.RowSet().Move(ODBCRowSet::kNext));
}

// An index made before [calls] had the [duration_measured] column gets it when it is opened;
// its rows keep their values, none marked as measured, and opening it again changes nothing.
TEST_P(CallsDatabaseEnginesTest, AnIndexWithoutTheMeasuredLengthColumnGetsIt) {
    const SQL_TIMESTAMP_STRUCT when{2023, 7, 14, 9, 30, 5, 0};
    {
        ZelCallsDatabase db;
        ASSERT_TRUE(db.Open(location));
        // Takes a new database back to the older shape. The row below is inserted with plain SQL,
        // because the table object declares the column that is now gone.
        Column(db, "ALTER TABLE [calls] DROP COLUMN [duration_measured]");
        const std::string folder = std::to_string(db.GetFolderID("/rec"));
        Column(db,
               "INSERT INTO [calls] ([folder_id],[file_name],[duration],"
               "[file_modified_date],[file_create_date],[last_seen],[read_status]) VALUES (" +
                   folder +
                   ",'old.zel',42,'2023-07-14 09:30:05','2023-07-14 09:30:05',"
                   "'2023-07-14 09:30:05',0)");
    }
    // The first round adds the column; the second opens a database that already has it and must
    // find the same row.
    for (int open = 0; open < 2; ++open) {
        ZelCallsDatabase db;
        ASSERT_TRUE(db.Open(location));
        // NULL marks a length that was not measured, so the old row has to come out as "header".
        EXPECT_EQ(Column(db,
                         "SELECT [file_name]||' '||[duration]||' '||CASE WHEN "
                         "[duration_measured] IS NULL THEN 'header' ELSE 'measured' END FROM "
                         "[calls]"),
                  std::vector<std::string>{"old.zel 42 header"});
    }
    // The added column has to take new rows as well, here one with a measured length.
    ZelCallsDatabase db;
    ASSERT_TRUE(db.Open(location));
    auto& calls = *db.CallsTable();
    calls.folder_id.Set(db.GetFolderID("/rec"));
    calls.file_name.Set("new.zel");
    calls.duration.Set(18);
    calls.duration_measured.Set(true);
    calls.file_modified_date.Set(when);
    calls.file_create_date.Set(when);
    calls.last_seen.Set(when);
    calls.read_status.Set(0);
    ASSERT_TRUE(calls.InsertRow());
    // A comparison with NULL is not true, so the old row stays out and only the new one is found.
    EXPECT_EQ(Column(db, "SELECT [file_name] FROM [calls] WHERE [duration_measured] = 1"),
              std::vector<std::string>{"new.zel"});
}

// Runs the parameterized tests once for each engine in the list; without this line none of them
// would run.
INSTANTIATE_TEST_SUITE_P(Engines, CallsDatabaseEnginesTest, SONNEX_TEST_ENGINES);

}  // namespace
