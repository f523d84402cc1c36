/*
 * Checks the statement layer against a live SQLite driver, together with the helpers that turn
 * paths into URLs and convert between UTF-8 and UTF-16. The database tests run on the fixture's
 * connection and judge results by return codes, fetched text and the log lines the fixture
 * collects. The URL and UTF-16 tests need no database.
 */
#include <gtest/gtest.h>

#include <regex>

#include "db/FileUrl.h"
#include "db/Utf16.h"
#include "tests/db/DbFixture.h"

namespace {

class ClientTest : public DbFixture {};

TEST_F(ClientTest, StatementsAreLoggedWithTheirHandle) {
    auto statement = ODBCClient::AllocStatement(connection);
    ASSERT_TRUE(ODBCClient::Succeeded(ODBCClient::ExecDirect("SELECT 1;", *statement)));
    ASSERT_TRUE(ODBCClient::Succeeded(ODBCClient::Prepare(*statement, "SELECT 2;")));
    // The count is exact because the fixture empties the log after connecting, so each call above
    // accounts for one line. ASSERT also stops the test before a missing line is indexed.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(
        std::regex_match(log[0], std::regex("SQL - Execute \\([0-9A-F]{8}: SELECT 1;\\)\n")))
        << log[0];
    EXPECT_TRUE(
        std::regex_match(log[1], std::regex("SQL - Prepare \\([0-9A-F]{8}: SELECT 2;\\)\n")))
        << log[1];
}

TEST_F(ClientTest, ErrorsLogTheDriverMessage) {
    auto statement = ODBCClient::AllocStatement(connection);
    EXPECT_EQ(ODBCClient::ExecDirect("SELECT * FROM [nosuch];", *statement), SQL_ERROR);
    const auto lines = LinesWith("ODBC: driver message");
    ASSERT_EQ(lines.size(), 1u);
    // State and native code must match exactly, while the .* on both sides of SQLite's own text
    // leaves room for whatever the driver layers wrap around it.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("ODBC: driver message \\[HY000\\] \\(1\\) "
                                                      "'.*no such table: nosuch.*'\n")))
        << lines[0];
}

TEST_F(ClientTest, ChangesMatchingNoRowSucceed) {
    Exec("CREATE TABLE [t] ([v] INTEGER);");
    auto statement = ODBCClient::AllocStatement(connection);
    // ODBC allows SQL_NO_DATA for an update or delete that touches no rows. The table is empty, so
    // both statements match nothing, and the direct and prepared paths must each give plain
    // SQL_SUCCESS.
    for (const char* sql : {"DELETE FROM [t] WHERE [v]=1;", "UPDATE [t] SET [v]=2 WHERE [v]=1;"}) {
        EXPECT_EQ(ODBCClient::ExecDirect(sql, *statement), SQL_SUCCESS) << sql;
        ASSERT_TRUE(ODBCClient::Succeeded(ODBCClient::Prepare(*statement, sql)));
        EXPECT_EQ(ODBCClient::Execute(*statement), SQL_SUCCESS) << sql;
    }
}

TEST_F(ClientTest, NonAsciiSqlTextSurvives) {
    Exec("CREATE TABLE [t] ([v] VARCHAR(32));");
    Exec("INSERT INTO [t] VALUES ('Gr\xc3\xbc\xc3\x9f \xe2\x82\xac');");
    EXPECT_EQ(Scalar("SELECT [v] FROM [t]"), "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac");
    // SQLite's length counts characters: the text is 6 characters in 10 UTF-8 bytes, so 6 shows it
    // was not encoded twice on the way in.
    EXPECT_EQ(Scalar("SELECT length([v]) FROM [t]"), "6");
}

TEST_F(ClientTest, GetTextReadsColumnOneUpToTheLimit) {
    auto statement = ODBCClient::AllocStatement(connection);
    ASSERT_TRUE(ODBCClient::Succeeded(
        ODBCClient::ExecDirect("SELECT 'd\xc3\xa9j\xc3\xa0 vu', NULL;", *statement)));
    ASSERT_TRUE(ODBCClient::Succeeded(SQLFetch(statement->Handle())));
    std::string text;
    // The limit does not count UTF-8 bytes: 4 keeps four letters that take 6 bytes and drops the
    // rest.
    ASSERT_TRUE(ODBCClient::GetText(*statement, 4, text));
    EXPECT_EQ(text, "d\xc3\xa9j\xc3\xa0");
}

TEST_F(ClientTest, UnknownDriverGivesNoConnection) {
    // Starts non-empty so that the check below proves a failed connect clears it.
    std::string completed = "x";
    EXPECT_FALSE(ODBCClient::DriverConnect("driver={No Such Driver};database=x;", completed));
    EXPECT_EQ(completed, "");
    EXPECT_EQ(LinesWith("ODBC: *** Error ** Could not connect to driver 'driver={No Such "
                        "Driver};database=x;'\n")
                  .size(),
              1u);
    EXPECT_EQ(LinesWith("ODBC: driver message [01000] (0) '[unixODBC][Driver Manager]Can't open "
                        "lib 'No Such Driver'")
                  .size(),
              1u);
}

struct UrlCase {
    const char* path;
    const char* url;
};

class FileUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FileUrlTest, Converts) {
    EXPECT_EQ(PathToFileUrl(GetParam().path), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileUrlTest,
    ::testing::Values(UrlCase{"/tmp/a b.db", "file:///tmp/a%20b.db"},
                      UrlCase{"/tmp/x;y/{z}=1.db", "file:///tmp/x%3By/%7Bz%7D%3D1.db"},
                      UrlCase{"/tmp/100%?#.db", "file:///tmp/100%25%3F%23.db"},
                      UrlCase{"/tmp/../var//d\xc3\xa9.db", "file:///var/d%C3%A9.db"},
                      UrlCase{"", ""}));

TEST(Utf16Test, DropsIllFormedSequences) {
    // The literal is split because a hex escape swallows every hex digit after it, so the b would
    // become part of the escape.
    EXPECT_EQ(Utf8ToUtf16("a\xff"
                          "b\xc3"),
              u"ab");
    EXPECT_EQ(Utf8ToUtf16("\xe2\x82\xac\xf0\x9f\x8e\xb5"), u"\u20ac\U0001F3B5");
    EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"");  // overlong
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y"), "xy");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F3B5"), "\xf0\x9f\x8e\xb5");
}

}  // namespace
