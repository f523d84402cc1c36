// The statements as each engine is given them: SQLite's exactly as written, PostgreSQL's
// rewritten where the two differ.

#include <gtest/gtest.h>

#include <string>

#include "db/DatabaseLocation.h"
#include "db/ODBCClient.h"
#include "db/SqlDialect.h"

namespace {

// Statements of the index, filters and lists, with what PostgreSQL is given for each.
struct Case {
    const char* written;
    // The exact text expected, letter case included: Count() becomes Count(*), not COUNT(*).
    const char* postgres;
};
// Both statement tests walk this table, so a row added here is checked for two engines. Rows whose
// two texts are equal pin what must be left alone, such as an ORDER BY that already says where
// NULL goes.
constexpr Case kStatements[] = {
    {"SELECT [value] FROM [info] WHERE [name]=?;", R"(SELECT "value" FROM "info" WHERE "name"=?;)"},
    {"SELECT COUNT() FROM [scanner]", R"(SELECT COUNT(*) FROM "scanner")"},
    {"SELECT Count() AS [cnt] FROM [x];", R"(SELECT Count(*) AS "cnt" FROM "x";)"},
    {"SELECT ([folders].[path] || '/' || [scanner].[file_name]) AS [full_path] FROM [scanner] "
     "INNER JOIN [folders] ON [scanner].[folder_id]=[folders].[folder_id] WHERE "
     "[scanner].[call_id] ISNULL;",
     R"(SELECT ("folders"."path" || '/' || "scanner"."file_name") AS "full_path" FROM "scanner" )"
     R"(INNER JOIN "folders" ON "scanner"."folder_id"="folders"."folder_id" WHERE )"
     R"("scanner"."call_id" IS NULL;)"},
    // A JOIN after a comma join sees the tables before the comma.
    {"SELECT [calls].[call_id] FROM [scanner],[calls] INNER JOIN [folders] ON "
     "[scanner].[folder_id]=[folders].[folder_id] WHERE "
     "julianday([scanner].[t])>julianday([calls].[t])",
     R"(SELECT "calls"."call_id" FROM "scanner" CROSS JOIN "calls" INNER JOIN "folders" ON )"
     R"("scanner"."folder_id"="folders"."folder_id" WHERE ("scanner"."t")>("calls"."t"))"},
    // Commas elsewhere stay commas; NULL sorts as in SQLite, first going up and last going
    // down.
    {"SELECT a, b FROM t WHERE x IN (1, 2) ORDER BY a, b DESC",
     "SELECT a, b FROM t WHERE x IN (1, 2) ORDER BY a NULLS FIRST, b DESC NULLS LAST"},
    {"SELECT row_number() OVER (ORDER BY [a] DESC,[b]) AS [rowid] FROM t ORDER BY 1 LIMIT 5;",
     R"(SELECT row_number() OVER (ORDER BY "a" DESC NULLS LAST,"b" NULLS FIRST) AS "rowid" )"
     R"(FROM t ORDER BY 1 NULLS FIRST LIMIT 5;)"},
    {"SELECT a FROM t ORDER BY a NULLS LAST", "SELECT a FROM t ORDER BY a NULLS LAST"},
    {"UPDATE [calls] SET [important]='1' WHERE [calls].[call_id] IN [list7]",
     R"(UPDATE "calls" SET "important"='1' WHERE "calls"."call_id" IN (SELECT * FROM "list7"))"},
    {"SELECT x FROM t WHERE id IN file_list_a",
     "SELECT x FROM t WHERE id IN (SELECT * FROM file_list_a)"},
    {"SELECT ifnull(max([call_id]),0) FROM [calls];",
     R"(SELECT coalesce(max("call_id"),0) FROM "calls";)"},
    {"SELECT last_insert_rowid();", "SELECT lastval();"},
    {"(x LIKE ? ESCAPE '\\')", "(x ILIKE ? ESCAPE '\\')"},
    {"CREATE TEMP TABLE [t] ([folder_id] INTEGER ROWID);",
     R"(CREATE TEMP TABLE "t" ("folder_id" BIGINT);)"},
    {"CREATE TEMP TABLE [rows] ([row] INT);", R"(CREATE TEMP TABLE "rows" ("row" BIGINT);)"},
    // Literals and quoted names are left as they are, whatever they hold.
    {"SELECT 'a [b] ISNULL, FROM' FROM \"q [x]\"", "SELECT 'a [b] ISNULL, FROM' FROM \"q [x]\""},
    {"SELECT 'it''s [x]'", "SELECT 'it''s [x]'"},
    // Bracketed names are folded to lower case, as PostgreSQL folds bare ones: SQLite takes
    // names in any case.
    {"SELECT [calls].[date_Time] FROM [SNX2_View1] ORDER BY [Calls].[date_time]",
     R"(SELECT "calls"."date_time" FROM "snx2_view1" ORDER BY "calls"."date_time" NULLS FIRST)"},
    {"UPDATE x SET y=1 WHERE id IN [SQLFilter1A]",
     R"(UPDATE x SET y=1 WHERE id IN (SELECT * FROM "sqlfilter1a"))"},
    // Rows that would repeat a unique value are left out, each statement on its own.
    {"INSERT OR IGNORE INTO [l1] ([call_id]) SELECT DISTINCT [c].[call_id] FROM [c] ORDER BY 1 ;"
     " insert or ignore into t VALUES (1)",
     R"(INSERT INTO "l1" ("call_id") SELECT DISTINCT "c"."call_id" FROM "c" ORDER BY 1 )"
     R"(NULLS FIRST ON CONFLICT DO NOTHING ; insert into t VALUES (1) ON CONFLICT DO NOTHING)"},
    {"INSERT INTO t SELECT 'OR IGNORE';", "INSERT INTO t SELECT 'OR IGNORE';"},
    // A quote inside a bracketed name is doubled.
    {"SELECT [a\"b] FROM t", R"(SELECT "a""b" FROM t)"},
};

// The written text is input and expected output at once, so a PostgreSQL rule that also touched
// SQLite would show here.
TEST(SqlDialectTest, SQLiteIsGivenEveryStatementAsWritten) {
    for (const Case& c : kStatements)
        EXPECT_EQ(SqlDialect::SQLite().Statement(c.written), c.written);
}

// Whole texts are compared because several rules can meet in one statement: the comma join row
// needs CROSS JOIN, quoted names and bare columns in place of julianday(...) together.
TEST(SqlDialectTest, PostgreSQLIsGivenItsOwnSpelling) {
    for (const Case& c : kStatements)
        EXPECT_EQ(SqlDialect::PostgreSQL().Statement(c.written), c.postgres) << c.written;
}

// A prefix test has two halves that must fit each other: SQL with one placeholder, and the value
// to bind to it.
TEST(SqlDialectTest, PrefixTestsTakeNoWildcardFromThePrefix) {
    EXPECT_EQ(SqlDialect::SQLite().StartsWithTest("[folders].[path]"), "[folders].[path] GLOB ?");
    // GLOB reads *, ? and [ as wildcards, so each is put in brackets to stand for itself, and one
    // real * is added at the end: r*c becomes r[*]c and b[1] becomes b[[]1]. The ] needs nothing,
    // as no set is open there.
    EXPECT_EQ(SqlDialect::SQLite().StartsWithValue("/r*c/a?b[1]/"), "/r[*]c/a[?]b[[]1]/*");
    EXPECT_EQ(SqlDialect::PostgreSQL().StartsWithTest("[folders].[path]"),
              "starts_with([folders].[path], ?)");
    // starts_with compares plain characters, so % and _ mean themselves and the prefix is bound
    // unchanged.
    EXPECT_EQ(SqlDialect::PostgreSQL().StartsWithValue("/a_b%/"), "/a_b%/");
}

TEST(SqlDialectTest, ColumnTypes) {
    const SqlDialect& sqlite = SqlDialect::SQLite();
    const SqlDialect& postgres = SqlDialect::PostgreSQL();
    EXPECT_EQ(sqlite.ColumnType(SQL_VARCHAR, 260), "VARCHAR(260)");
    // The length is dropped for PostgreSQL, whose TEXT has no declared limit.
    EXPECT_EQ(postgres.ColumnType(SQL_VARCHAR, 260), "TEXT");
    EXPECT_EQ(sqlite.ColumnType(SQL_INTEGER, 0), "INTEGER");
    // SQLite's INTEGER holds up to 64 bits, PostgreSQL's only 32, hence BIGINT.
    EXPECT_EQ(postgres.ColumnType(SQL_INTEGER, 0), "BIGINT");
    EXPECT_EQ(postgres.IdColumnType(), "BIGSERIAL");
    EXPECT_EQ(sqlite.IdDefaultSql("[calls]", "[call_id]"), "");
    EXPECT_EQ(sqlite.ColumnType(SQL_WCHAR, 0), "");
}

// Attributes are separated by semicolons, so a value holding one could add an attribute of its
// own. The password is quoted to prevent that; a bad host, database, user or port makes the whole
// result empty.
TEST(DatabaseLocationTest, ConnectionStringsCarryNoInjectedAttribute) {
    DatabaseLocation location;
    location.engine = SqlDialect::Engine::kPostgreSQL;
    location.host = "/run/pg";
    location.port = "5432";
    location.database = "calls";
    location.user = "team";
    // Holds both characters that matter to the quoting: inside braces the ; is plain text and the
    // } is doubled, giving PWD={p;w}}d}.
    location.password = "p;w}d";
    EXPECT_EQ(location.ServerConnectionString(),
              "Driver={PostgreSQL Unicode};Servername=/run/pg;Port=5432;Database=calls;UID=team;"
              "PWD={p;w}}d};UseServerSidePrepare=1;BoolsAsChar=0;CommLog=0;Debug=0;");
    EXPECT_EQ(location.Describe(), "PostgreSQL database calls on /run/pg:5432 as team");
    // The password is not among these fields, since it is quoted, not refused.
    for (std::string DatabaseLocation::*field :
         {&DatabaseLocation::host, &DatabaseLocation::database, &DatabaseLocation::user}) {
        // A fresh copy each time, so one bad field alone must cause the refusal.
        DatabaseLocation bad = location;
        bad.*field = "x;Driver={Other}";
        EXPECT_EQ(bad.ServerConnectionString(), "");
    }
    DatabaseLocation badPort = location;
    badPort.port = "5432x";
    EXPECT_EQ(badPort.ServerConnectionString(), "");
}

// The key is found as PWD or PASSWORD, in capitals or not, and only its value is replaced. A
// braced value ends at the first } that is not doubled: in {se;c}}ret} stopping at the ; or at the
// first } would leave part of the password in the log.
TEST(DatabaseLocationTest, PasswordsNeverReachTheLog) {
    struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Driver={X};UID=a;PWD=secret;Port=1;", "Driver={X};UID=a;PWD=***;Port=1;"},
        {"Driver={X};pwd={se;c}}ret};Port=1", "Driver={X};pwd=***;Port=1"},
        {"UID=a;PASSWORD=x", "UID=a;PASSWORD=***"},
        {"driver={SQLite3 ODBC Driver};database=file:///a;",
         "driver={SQLite3 ODBC Driver};database=file:///a;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ODBCClient::HidePassword(c.text), c.shown) << c.text;
}

}  // namespace
