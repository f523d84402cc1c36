/*
 * Checks that work done under a transaction or savepoint is kept only when committed, and how the
 * statement helpers log and return values. One statement, created in setup, serves both the guard
 * object and the SQL run inside it. The table is then read through the fixture's own statements on
 * the same connection.
 */
#include <gtest/gtest.h>

#include "db/SqlRun.h"
#include "db/SqlTransaction.h"
#include "tests/db/DbFixture.h"

namespace {

class SqlTransactionTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Exec("CREATE TABLE [t] ([v] TEXT);");
        statement = sqlrun::NewStatement(connection);
        ASSERT_TRUE(statement);
    }
    // Ends each value with a semicolon, so an empty table gives an empty string.
    std::string Values() {
        std::string text;
        for (const auto& v : Column("SELECT [v] FROM [t] ORDER BY [v];"))
            text += v + ";";
        return text;
    }
    ODBCClient::StatementPtr statement;
};

TEST_F(SqlTransactionTest, UndoneUnlessCommitted) {
    struct Case {
        const char* what;
        bool savepoint;
        bool commit;
        const char* after;
    };
    const Case cases[] = {
        {"savepoint committed", true, true, "a;"},
        {"savepoint left", true, false, ""},
        {"transaction committed", false, true, "a;"},
        {"transaction left", false, false, ""},
    };
    for (const Case& c : cases) {
        Exec("DELETE FROM [t];");
        {
            // The guard lives only in this block. Leaving the block without Commit undoes the
            // insert, which is why the table is checked after it.
            SqlTransaction work = c.savepoint ? SqlTransaction::Savepoint(*statement, "DB_test")
                                              : SqlTransaction::Begin(*statement);
            ASSERT_TRUE(work.Started()) << c.what;
            ASSERT_TRUE(sqlrun::Exec(*statement, "INSERT INTO [t] VALUES ('a');")) << c.what;
            if (c.commit) {
                EXPECT_TRUE(work.Commit()) << c.what;
            }
        }
        EXPECT_EQ(Values(), c.after) << c.what;
        // Nothing is left open: a new transaction can begin.
        EXPECT_TRUE(sqlrun::Exec(*statement, "BEGIN TRANSACTION;")) << c.what;
        // SQLite refuses to begin a transaction inside another, so the line above would fail if
        // the guard had left one open. This commit clears the way for the next case.
        EXPECT_TRUE(sqlrun::Exec(*statement, "COMMIT TRANSACTION;")) << c.what;
    }
}

TEST_F(SqlTransactionTest, InnerSavepointRollsBackOnlyItsOwnWork) {
    SqlTransaction outer = SqlTransaction::Begin(*statement);
    ASSERT_TRUE(sqlrun::Exec(*statement, "INSERT INTO [t] VALUES ('outer');"));
    {
        // This savepoint ends without a commit, so only the row 'inner' is undone. The outer
        // transaction stays open and can still commit its own row.
        SqlTransaction inner = SqlTransaction::Savepoint(*statement, "DB_inner");
        ASSERT_TRUE(sqlrun::Exec(*statement, "INSERT INTO [t] VALUES ('inner');"));
    }
    EXPECT_TRUE(outer.Commit());
    EXPECT_EQ(Values(), "outer;");
    EXPECT_FALSE(outer.Commit()) << "a second commit has nothing to commit";
}

TEST_F(SqlTransactionTest, SavepointThatCannotStartReportsIt) {
    // The spaces make the name invalid in a SAVEPOINT statement. The guard reports this through
    // Started, and Commit then returns false.
    SqlTransaction bad = SqlTransaction::Savepoint(*statement, "not a name");
    EXPECT_FALSE(bad.Started());
    EXPECT_FALSE(bad.Commit());
}

TEST_F(SqlTransactionTest, FailedBoundStatementLogsItsValuesEscaped) {
    const std::string sql = "INSERT INTO [nosuch] VALUES (?,?);";
    EXPECT_FALSE(sqlrun::ExecBound(*statement, sql, {"plain", "two\nlines\x1b[31m"}));
    const auto lines = LinesWith("SQL - Values (");
    ASSERT_EQ(lines.size(), 1u);
    // The line break and the escape byte are logged as visible text, so the values stay on one log
    // line and cannot control a terminal.
    EXPECT_NE(lines[0].find(": 1='plain', 2='two\\nlines\\x1B[31m')\n"), std::string::npos)
        << lines[0];

    // Clears the lines of the failure above, which would otherwise be found by the next check.
    log.clear();
    EXPECT_TRUE(sqlrun::ExecBound(*statement, "INSERT INTO [t] VALUES (?);", {"x"}));
    EXPECT_TRUE(LinesWith("SQL - Values (").empty()) << "values are logged only on failure";

    std::string text;
    EXPECT_TRUE(sqlrun::QueryText(*statement, "SELECT [v] FROM [t] WHERE [v]=?;", {"x"}, 8, text));
    EXPECT_EQ(text, "x");
    // A query without a matching row returns false, so it is not confused with an empty text.
    EXPECT_FALSE(sqlrun::QueryText(*statement, "SELECT [v] FROM [t] WHERE [v]=?;", {"y"}, 8, text));
}

// The replacement contains the placeholder itself, so inserted text must not be searched again, or
// the work would never end. Placeholders with other names are left as they are.
TEST(SqlRunFill, ReplacesEveryPlaceholder) {
    EXPECT_EQ(sqlrun::Fill("{{a}} {{b}} {{a}}", "a", "{{a}}x"), "{{a}}x {{b}} {{a}}x");
}

}  // namespace
