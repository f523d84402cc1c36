// The rows a scan writes, pinned whole: every column of [calls] (but the scan's own clock),
// the ids of calls, folders, extensions, score cards and their items, and the notices. The
// index service reads recordings ahead of the thread that writes them; these tests hold it to
// the rows and ids of reading one file after another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "crypto/ZelKeyStore.h"
#include "db/SqlRun.h"
#include "index/ZelDBCache.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScorePages.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace fs = std::filesystem;

namespace {

// Every column but [last_seen] (the scan's clock) and the two file times, which are checked
// against the files apart.
constexpr const char* kCallRows =
    "SELECT [call_id],[folder_id],[file_name],[extension_id],[dialledid],[operator_id],"
    "[direction],[area_code],[callerid],[date_time],[important],[encrypted],[silenced],"
    "[complete],[has_score],[bookmarks],[duration],[ring_duration],[comment],[transfers_list],"
    "[read_status],[pass_hash],[score],[system] FROM [calls] ORDER BY [call_id]";
constexpr const char* kCardRows =
    "SELECT [score_card_id],[call_id],[title],[date_scored],[scored_by],[score],[score_pct] FROM "
    "[score_cards] ORDER BY [score_card_id]";
constexpr const char* kItemRows =
    "SELECT [scitem_id],[score_card_id],[question],[question_type],[answer],[weight] FROM "
    "[score_card_items] ORDER BY [scitem_id]";
constexpr const char* kExtensionRows =
    "SELECT [extension_id],[name],[comment] FROM extensions ORDER BY [extension_id]";
// The six flags of a call row run together, as one field.
constexpr size_t kFirstFlag = 10;
constexpr size_t kFlags = 6;

bool IsNumber(const std::string& text) {
    if (text.empty())
        return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Every row of a query, its values as SQLite's quote() writes them whatever the engine: NULL,
// numbers as they are and reals with a fraction, texts in quotes, times in quotes to the
// millisecond. Values are joined by '|', but the call rows' flags, which run together.
std::vector<std::string> QuotedRows(const ODBCClient::ConnectionPtr& connection,
                                    const std::string& sql, bool flags = false) {
    auto statement = ODBCClient::AllocStatement(connection);
    if (!ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)))
        throw std::runtime_error("query failed: " + sql);
    const SQLHSTMT handle = statement->Handle();
    SQLSMALLINT columns = 0;
    SQLNumResultCols(handle, &columns);
    std::vector<SQLSMALLINT> types(static_cast<size_t>(columns));
    for (SQLSMALLINT c = 0; c < columns; ++c) {
        SQLULEN size = 0;
        SQLSMALLINT digits = 0, nullable = 0;
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0;
        if (!ODBCClient::Succeeded(SQLDescribeCol(
                handle, static_cast<SQLUSMALLINT>(c + 1), name, sizeof name, &nameLength,
                &types[static_cast<size_t>(c)], &size, &digits, &nullable)))
            throw std::runtime_error("no column type: " + sql);
    }
    std::vector<std::string> rows;
    while (ODBCClient::Succeeded(SQLFetch(handle))) {
        std::string row;
        for (SQLSMALLINT c = 0; c < columns; ++c) {
            const auto at = static_cast<size_t>(c);
            if (at != 0 && !(flags && at > kFirstFlag && at < kFirstFlag + kFlags))
                row += '|';
            const auto number = static_cast<SQLUSMALLINT>(c + 1);
            SQLLEN indicator = 0;
            std::string value;
            switch (types[at]) {
                case SQL_TYPE_TIMESTAMP:
                case SQL_TIMESTAMP: {
                    SQL_TIMESTAMP_STRUCT t{};
                    SQLGetData(handle, number, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator);
                    char text[96];
                    std::snprintf(text, sizeof text, "'%04d-%02u-%02u %02u:%02u:%02u.%03u'", t.year,
                                  t.month, t.day, t.hour, t.minute, t.second,
                                  static_cast<unsigned>(t.fraction / 1000000 % 1000));
                    value = text;
                    break;
                }
                case SQL_REAL:
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_NUMERIC:
                case SQL_DECIMAL: {
                    double d = 0;
                    SQLGetData(handle, number, SQL_C_DOUBLE, &d, sizeof d, &indicator);
                    char text[40];
                    std::snprintf(text, sizeof text, "%.15g", d);
                    value = text;
                    if (value.find_first_of(".e") == std::string::npos)
                        value += ".0";
                    break;
                }
                default: {
                    char text[4096];
                    SQLGetData(handle, number, SQL_C_CHAR, text, sizeof text, &indicator);
                    value = indicator == SQL_NULL_DATA ? "" : text;
                    const bool integer = types[at] == SQL_INTEGER || types[at] == SQL_BIGINT ||
                                         types[at] == SQL_SMALLINT || types[at] == SQL_TINYINT;
                    // SQLite keeps a text as written even in a column declared a number.
                    if (!integer || !IsNumber(value))
                        value = sqlrun::Literal(value);
                }
            }
            row += indicator == SQL_NULL_DATA ? "NULL" : value;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each case runs on every engine the index can live in.
template <typename Base>
class IndexRowsFixture : public Base {
protected:
    void Connect(SqlDialect::Engine engine) {
        setenv("TZ", "UTC", 1);
        tzset();
        MainLog()->SetFolder(dir.path());
        ZelKeyStore::Get().SetDecryptionPassPhrases({"first secret", "second secret"});
        rec = dir.File("rec");
        cache.SetNotifier([this](int code) {
            std::lock_guard lock(m_lock);
            if (code != ZelDBCache::kProgress)
                m_codes.push_back(code);
        });
        ASSERT_TRUE(cache.Connect(test_databases::NewDatabase(engine, dir.File("CallsData.db"))));
    }

    std::vector<std::string> Rows(const std::string& sql) {
        auto lock = cache.UseConnection();
        return QueryColumn(cache.GetConnection(), sql);
    }
    std::vector<std::string> Quoted(const std::string& sql, bool flags = false) {
        auto lock = cache.UseConnection();
        return QuotedRows(cache.GetConnection(), sql, flags);
    }
    // Folder paths below the test's folder.
    std::vector<std::string> Folders() {
        std::vector<std::string> rows =
            Rows("SELECT [folder_id]||'|'||[path] FROM [folders] ORDER BY [folder_id]");
        for (std::string& row : rows)
            if (const auto at = row.find(dir.path()); at != std::string::npos)
                row.erase(at, dir.path().size());
        return rows;
    }
    // Calls whose file times differ from the files' own (as the walk read them).
    std::string CallsWithOtherFileTimes() {
        return Rows(
                   "SELECT count(*) FROM [calls] c JOIN [scanner] s ON s.[call_id]=c.[call_id] "
                   "WHERE c.[file_modified_date] IS NULL OR s.[modified_time] IS NULL OR "
                   "julianday(c.[file_modified_date])<>julianday(s.[modified_time]) OR "
                   "c.[file_create_date] IS NULL OR c.[last_seen] IS NULL")
            .front();
    }
    bool Logged(const std::string& text) {
        return ReadWholeFile(MainLog()->GetCurrentPath()).find(text) != std::string::npos;
    }
    std::vector<int> TakeCodes() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_codes, {});
    }

    TempDir dir;
    std::string rec;
    ZelDBCache cache;
    std::mutex m_lock;
    std::vector<int> m_codes;
};

class IndexRowsTest : public IndexRowsFixture<::testing::TestWithParam<SqlDialect::Engine>> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        Connect(GetParam());
    }
    bool IsSQLite() const { return GetParam() == SqlDialect::Engine::kSQLite; }
};

// How SQLite gives ids once a table holds the largest one.
class IndexRowsSQLiteTest : public IndexRowsFixture<::testing::Test> {
protected:
    void SetUp() override { Connect(SqlDialect::Engine::kSQLite); }
};

// Time, duration and the remaining fields keep the TestCall defaults, so calls built here start at
// 22:13:20 unless a test changes that.
TestCall Call(const std::string& terminal, const std::string& callerId, uint32_t callType,
              uint32_t ring) {
    TestCall call;
    call.terminal = terminal;
    call.callerId = callerId;
    call.callType = callType;
    call.ringTime = ring;
    return call;
}

TEST_P(IndexRowsTest, FirstScanAndRescanWriteTheseRowsAndIds) {
    fs::create_directories(rec + "/a");
    fs::create_directories(rec + "/b/sub");
    TestCall plain = Call("201", "2125551234", 2, 3);
    plain.comment = "Caller's \"complaint\"";
    plain.bookmarks = {{"greeting", 0, 800}};
    WriteRecording(rec + "/a/01.zel", plain);
    TestCall twoPages = Call("202", ">2125550000", 3, 0);
    twoPages.time = 1700003600;
    twoPages.scorePages = {MakeScorePage("A", 3, 1), MakeScorePage("B", 5, 3)};
    WriteRecording(rec + "/a/02.zel", twoPages);
    WriteWholeFile(rec + "/a/03.zel", "not a recording");
    WriteRecording(rec + "/a/04.zel", Call("201", "<5551234", 2, 0));  // direction mismatch
    TestCall encrypted = Call("203", "0441234567", 7, 0);
    encrypted.passPhrase = "second secret";
    encrypted.important = 1;
    encrypted.scorePages = {MakeScorePage("C", 1, 0)};
    WriteRecording(rec + "/a/05.zel", encrypted);
    WriteRecording(rec + "/b/sub/06.zel", Call("Line 7", "0441234567", 0, 0));
    TestCall scored = Call("202", "1234", 0, 9);
    scored.scorePages = {MakeScorePage("A", 0, 2)};
    WriteRecording(rec + "/b/07.zel", scored);
    TestCall locked = Call("204", "2125551234", 2, 1);
    locked.passPhrase = "nobody knows";
    WriteRecording(rec + "/b/08.zel", locked);

    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(TakeCodes(), (std::vector<int>{10, 9, 11, 12}));
    EXPECT_EQ(cache.GetScanCounts().Summary(),
              "found 8, indexed 6, updated 0, removed 0, skipped 2 (2 unreadable recording)");
    // Subfolders are walked before the files of their parent; the root comes last.
    EXPECT_EQ(Folders(),
              (std::vector<std::string>{"1|/rec/a", "2|/rec/b", "3|/rec/b/sub", "4|/rec"}));
    EXPECT_EQ(Quoted(kExtensionRows),
              (std::vector<std::string>{"1|'201'|NULL", "2|'202'|NULL", "3|'203'|NULL",
                                        "4|'Line 7'|NULL"}));
    // The built-in rules, which apply here as no dialing plan was built, split off no area
    // codes.
    const std::vector<std::string> firstCalls = {
        "1|1|'01.zel'|1|NULL|NULL|'I'|NULL|'2125551234'|'2023-11-14 22:13:20.000'|000101|1|3|"
        "'Caller''s \"complaint\"'|NULL|0|NULL|NULL|''",
        "2|1|'02.zel'|2|NULL|NULL|'O'|NULL|'2125550000'|'2023-11-14 23:13:20.000'|000110|1|0|''|"
        "NULL|0|NULL|'A,75;B,62.5;'|''",
        "3|1|'04.zel'|1|NULL|NULL|'O'|NULL|'5551234'|'2023-11-14 "
        "22:13:20.000'|000100|1|0|''|NULL|0|"
        "NULL|NULL|''",
        "4|1|'05.zel'|3|NULL|NULL|'O'|NULL|'0441234567'|'2023-11-14 22:13:20.000'|110110|1|0|''|"
        "NULL|0|-1682711678|'C,100;'|''",
        "5|3|'06.zel'|4|NULL|NULL|NULL|NULL|'0441234567'|'2023-11-14 22:13:20.000'|000100|1|0|''|"
        "NULL|0|NULL|NULL|''",
        "6|2|'07.zel'|2|NULL|NULL|NULL|NULL|'1234'|'2023-11-14 22:13:20.000'|000110|1|9|''|NULL|0|"
        "NULL|'A,0;'|''"};
    EXPECT_EQ(Quoted(kCallRows, true), firstCalls);
    EXPECT_EQ(Quoted(kCardRows),
              (std::vector<std::string>{"1|2|'A'|'2023-11-14 22:21:40.000'|'supervisor'|3.0|75.0",
                                        "2|2|'B'|'2023-11-14 22:21:40.000'|'supervisor'|5.0|62.5",
                                        "3|4|'C'|'2023-11-14 22:21:40.000'|'supervisor'|1.0|100.0",
                                        "4|6|'A'|'2023-11-14 22:21:40.000'|'supervisor'|0.0|0.0"}));
    EXPECT_EQ(Quoted(kItemRows),
              (std::vector<std::string>{"1|1|'Yes question 0'|0|0|1", "2|1|'Yes question 1'|0|0|1",
                                        "3|1|'Yes question 2'|0|0|1", "4|1|'No question 0'|0|1|1",
                                        "5|2|'Yes question 0'|0|0|1", "6|2|'Yes question 1'|0|0|1",
                                        "7|2|'Yes question 2'|0|0|1", "8|2|'Yes question 3'|0|0|1",
                                        "9|2|'Yes question 4'|0|0|1", "10|2|'No question 0'|0|1|1",
                                        "11|2|'No question 1'|0|1|1", "12|2|'No question 2'|0|1|1",
                                        "13|3|'Yes question 0'|0|0|1", "14|4|'No question 0'|0|1|1",
                                        "15|4|'No question 1'|0|1|1"}));
    EXPECT_EQ(CallsWithOtherFileTimes(), "0");

    // An edit in place, a new recording and a removed one.
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(rec + "/a/01.zel"));
        file.SetComment("edited");
        ASSERT_TRUE(zelscore::PutScorePage(file, "D", MakeScorePage("D", 2, 2)));
        ASSERT_TRUE(file.Save());
        file.Close(false);
    }
    {
        auto lock = cache.UseConnection();
        QueryColumn(cache.GetConnection(),
                    "UPDATE [calls] SET [file_modified_date]='2001-01-01 00:00:00' WHERE "
                    "[file_name]='01.zel'");
    }
    TestCall added = Call("205", "2125559999", 5, 2);
    added.scorePages = {MakeScorePage("E", 1, 1)};
    WriteRecording(rec + "/a/00.zel", added);
    fs::remove(rec + "/a/04.zel");
    // Unreadable files keep every call of the scan from being deleted: gone too.
    fs::remove(rec + "/a/03.zel");
    fs::remove(rec + "/b/08.zel");
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(TakeCodes(), (std::vector<int>{10, 9, 11, 12}));
    EXPECT_EQ(cache.GetScanCounts().Summary(),
              "found 6, indexed 1, updated 1, removed 1, skipped 0");
    EXPECT_EQ(Quoted(kExtensionRows).back(), "5|'205'|NULL");
    // The edited row takes the file's comment, flags and score text (an update writes the
    // flags and an empty pass hash as text, which SQLite keeps and a server takes as NULL); the
    // new call takes the next id.
    std::vector<std::string> calls = firstCalls;
    calls[0] =
        "1|1|'01.zel'|1|NULL|NULL|'I'|NULL|'2125551234'|'2023-11-14 22:13:20.000'|000111|1|3|"
        "'edited'|NULL|0|" +
        std::string(IsSQLite() ? "''" : "NULL") + "|'D,50;'|''";
    calls.erase(calls.begin() + 2);
    calls.push_back(
        "7|1|'00.zel'|5|NULL|NULL|'I'|NULL|'2125559999'|'2023-11-14 22:13:20.000'|000110|1|2|''|"
        "NULL|0|NULL|'E,50;'|''");
    EXPECT_EQ(Quoted(kCallRows, true), calls);
    // An update leaves the cards alone; only the new call adds one.
    EXPECT_EQ(Quoted(kCardRows).size(), 5u);
    EXPECT_EQ(Quoted(kCardRows).back(), "5|7|'E'|'2023-11-14 22:21:40.000'|'supervisor'|1.0|50.0");
    const std::vector<std::string> items = Quoted(kItemRows);
    EXPECT_EQ(
        std::vector<std::string>(items.begin() + 15, items.end()),
        (std::vector<std::string>{"16|5|'Yes question 0'|0|0|1", "17|5|'No question 0'|0|1|1"}));
    EXPECT_EQ(CallsWithOtherFileTimes(), "0");
}

TEST_P(IndexRowsTest, ScoreCardsFollowTheirCallsAcrossInsertBlocks) {
    // More recordings than one block of new rows holds, scored ones on both sides of each
    // block's end and many more all along, and an unreadable one that takes no row.
    const std::string many = rec + "/many";
    fs::create_directories(many);
    const std::string plain = dir.File("plain.zel");
    const std::string onePage = dir.File("one.zel");
    const std::string twoPages = dir.File("two.zel");
    WriteRecording(plain);
    TestCall scored;
    scored.scorePages = {MakeScorePage("Q", 2, 1)};
    WriteRecording(onePage, scored);
    scored.scorePages.push_back(MakeScorePage("R", 1, 0));
    WriteRecording(twoPages, scored);

    const int count = 4103;
    const int unreadable = 1000;
    const std::vector<int> withOnePage = {0, 1999, 2000, 2002, 4000, 4001};
    const std::vector<int> withTwoPages = {1, 2001, 3999, 4102};
    std::vector<std::string> expectedCalls;
    std::vector<std::string> expectedCards;  // "file title" per card, in card order
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.zel", i);
        const std::string path = many + "/" + name;
        const bool one =
            std::find(withOnePage.begin(), withOnePage.end(), i) != withOnePage.end() ||
            i % 40 == 7;
        const bool two =
            std::find(withTwoPages.begin(), withTwoPages.end(), i) != withTwoPages.end();
        if (i == unreadable) {
            WriteWholeFile(path, "not a recording");
            continue;
        }
        fs::copy_file(one ? onePage : two ? twoPages : plain, path);
        expectedCalls.push_back(std::to_string(expectedCalls.size() + 1) + " " + name);
        if (one || two)
            expectedCards.push_back(std::string(name) + " Q");
        if (two)
            expectedCards.push_back(std::string(name) + " R");
    }

    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(Rows("SELECT [call_id]||' '||[file_name] FROM [calls] ORDER BY [call_id]"),
              expectedCalls);
    EXPECT_EQ(Rows("SELECT c.[file_name]||' '||s.[title] FROM [score_cards] s JOIN [calls] c ON "
                   "c.[call_id]=s.[call_id] ORDER BY s.[score_card_id]"),
              expectedCards);
    // Card ids follow one another; each card's answered questions follow one another too.
    std::vector<std::string> expectedItems;
    int item = 1;
    for (size_t card = 0; card < expectedCards.size(); ++card) {
        const int items = expectedCards[card].back() == 'Q' ? 3 : 1;
        expectedItems.push_back(std::to_string(card + 1) + " " + std::to_string(item) + "-" +
                                std::to_string(item + items - 1));
        item += items;
    }
    EXPECT_EQ(Rows("SELECT s.[score_card_id]||' '||min(i.[scitem_id])||'-'||max(i.[scitem_id]) "
                   "FROM [score_cards] s JOIN [score_card_items] i ON "
                   "i.[score_card_id]=s.[score_card_id] GROUP BY s.[score_card_id] ORDER BY "
                   "s.[score_card_id]"),
              expectedItems);
    EXPECT_EQ(Rows("SELECT count(*) FROM [score_card_items]").front(), std::to_string(item - 1));

    // The blocks of calls, cards and items went in statements every libpq of Debian 12 takes.
    if (GetParam() == SqlDialect::Engine::kPostgreSQL) {
        auto lock = cache.UseConnection();
        EXPECT_LE(test_databases::LargestParameterNumberSent(cache.GetConnection()),
                  test_databases::kMostParametersOfOldestLibpq);
    }
}

TEST_P(IndexRowsTest, AFolderWatchedAgainHoldsItsCallsUnderItsNewRow) {
    const std::string a = dir.File("a");
    const std::string b = dir.File("b");
    fs::create_directories(a);
    fs::create_directories(b);
    WriteRecording(a + "/1.zel");
    WriteRecording(b + "/1.zel");
    cache.SetWatchFolders({a, b});
    ASSERT_TRUE(cache.FullScan());
    // The last call written is in the older folder, whose row then goes.
    WriteRecording(a + "/2.zel");
    ASSERT_TRUE(cache.FullScan());
    cache.SetWatchFolders({b});
    ASSERT_TRUE(cache.FullScan());
    cache.SetWatchFolders({a, b});
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(cache.FullScan());
        EXPECT_EQ(Rows("SELECT f.[path]||'/'||c.[file_name] FROM [calls] c JOIN [folders] f ON "
                       "f.[folder_id]=c.[folder_id] ORDER BY 1"),
                  (std::vector<std::string>{a + "/1.zel", a + "/2.zel", b + "/1.zel"}))
            << "scan " << scan;
    }
}

TEST_P(IndexRowsTest, ARebuiltIndexGivesCallsTheirExtensionsNewRows) {
    fs::create_directories(rec);
    WriteRecording(rec + "/1.zel", Call("201", "2125551234", 2, 1));
    WriteRecording(rec + "/2.zel", Call("202", "2125551234", 2, 1));
    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    fs::remove(rec + "/1.zel");
    ASSERT_TRUE(cache.Recreate());
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(Rows("SELECT c.[file_name]||' '||e.[extension_id]||' '||e.[name] FROM [calls] c "
                   "JOIN extensions e ON e.[extension_id]=c.[extension_id]"),
              std::vector<std::string>{"2.zel 1 202"});
}

TEST_F(IndexRowsSQLiteTest, ABlockOfCallsThatCannotBeWrittenFailsTheScanUntilItIsWritten) {
    // A block early in the pass is refused (by a trigger here); the blocks after it go in.
    fs::create_directories(rec);
    const std::string plain = dir.File("plain.zel");
    WriteRecording(plain);
    const int count = 2 * 2000 + 100;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.zel", i);
        fs::copy_file(plain, rec + "/" + name);
    }
    Rows(
        "CREATE TRIGGER [refuse] BEFORE INSERT ON [calls] WHEN NEW.[file_name]='00010.zel' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    cache.SetWatchFolders({rec});
    EXPECT_FALSE(cache.FullScan());
    EXPECT_FALSE(cache.GetScanCounts().complete);
    EXPECT_LT(std::stoi(Rows("SELECT count(*) FROM [calls]").front()), count);
    EXPECT_TRUE(Logged("ZelDBCache - *** ERROR *** Not every new call could be written.\n"));

    // Once the rows can be written, the next scan writes those that were left out.
    Rows("DROP TRIGGER [refuse]");
    EXPECT_TRUE(cache.FullScan());
    EXPECT_TRUE(cache.GetScanCounts().complete);
    EXPECT_EQ(Rows("SELECT count(*), count(DISTINCT [file_name]) FROM [calls]").front(),
              std::to_string(count));
}

TEST_F(IndexRowsSQLiteTest, CardsFindTheirCallsWhenIdsAreGivenAtRandom) {
    // Once a table holds the largest row id, SQLite gives new rows ids at random.
    {
        auto lock = cache.UseConnection();
        QueryColumn(cache.GetConnection(),
                    "INSERT INTO [calls] ([call_id],[folder_id],[file_name],[file_modified_date],"
                    "[file_create_date],[last_seen],[read_status]) VALUES (9223372036854775807,"
                    "999,'elsewhere.zel','2024-01-01 00:00:00','2024-01-01 00:00:00',"
                    "'2024-01-01 00:00:00',0)");
        QueryColumn(cache.GetConnection(),
                    "INSERT INTO [score_cards] ([score_card_id],[call_id],[title],[date_scored],"
                    "[score],[score_pct]) VALUES (9223372036854775807,1,'old','2024-01-01 "
                    "00:00:00',0,0)");
    }
    fs::create_directories(rec);
    TestCall call;
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        call.scorePages.clear();
        if (i % 2 == 0)
            call.scorePages.push_back(MakeScorePage("Q", 2, 1));
        if (i % 3 == 0)
            call.scorePages.push_back(MakeScorePage("R", 1, 0));
        const std::string name = std::to_string(i) + ".zel";
        WriteRecording(rec + "/" + name, call);
        for (const auto& page : call.scorePages)
            expected.push_back(name + " " + page->GetTitle() + " " +
                               (page->GetTitle() == "Q" ? "3" : "1"));
    }

    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(Rows("SELECT count(*) FROM [calls]").front(), "6");
    // Each card refers to its own call, and each card's answered questions to it.
    EXPECT_EQ(Rows("SELECT c.[file_name]||' '||s.[title]||' '||count(i.[scitem_id]) FROM "
                   "[score_cards] s JOIN [calls] c ON c.[call_id]=s.[call_id] JOIN "
                   "[score_card_items] i ON i.[score_card_id]=s.[score_card_id] GROUP BY "
                   "s.[score_card_id] ORDER BY 1"),
              expected);
    EXPECT_EQ(Rows("SELECT count(*) FROM [score_card_items]").front(), "11");
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexRowsTest, SONNEX_TEST_ENGINES);

}  // namespace
