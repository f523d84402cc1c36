#include <gtest/gtest.h>

#include "db/DatabaseLocation.h"
#include "db/FileUrl.h"
#include "db/ZelDatabase.h"
#include "tests/db/SampleTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace {

class BulkInsertEnginesTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        const DatabaseLocation location =
            test_databases::NewDatabase(GetParam(), dir.File("test.db"));
        std::string completed;
        connection = ODBCClient::DriverConnect(
            location.IsServer()
                ? location.ServerConnectionString()
                : ZelDatabase::MakeConnectionString(PathToFileUrl(dir.File("test.db"))),
            completed);
        ASSERT_TRUE(connection);
        connection->SetDialect(location.Dialect());
    }
    std::string Scalar(const std::string& sql) {
        auto statement = ODBCClient::AllocStatement(connection);
        std::string text;
        if (!ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)) ||
            !ODBCClient::Succeeded(SQLFetch(statement->Handle())) ||
            !ODBCClient::GetText(*statement, 64, text))
            return "<failed> " + sql;
        return text;
    }

    TempDir dir;
    ODBCClient client;
    ODBCClient::ConnectionPtr connection;
};

// Blocks larger than one statement of a server can carry go as several, the last cut short on
// a flush: every row arrives once, with its own values and NULLs, in any engine.
TEST_P(BulkInsertEnginesTest, BlocksOfManyRowsArriveWholeRowByRow) {
    RowsTable table(connection);
    ASSERT_TRUE(table.Create());
    ASSERT_TRUE(table.PrepareInsertOrUpdateBulk(10000));
    const int kRows = 23457;
    for (int i = 0; i < kRows; ++i) {
        table.n.Set(i);
        if (i % 3 == 0)
            table.label.Set("row " + std::to_string(i));
        if (i % 5 == 0)
            table.stamp.Set(SQL_TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 58, 0});
        table.big.Set(static_cast<uint64_t>(i) * 1000003u);
        ASSERT_TRUE(table.InsertRow()) << i;
    }
    ASSERT_TRUE(table.InsertFlushBulk());

    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows]"), std::to_string(kRows));
    EXPECT_EQ(Scalar("SELECT count(DISTINCT [n]) FROM [rows]"), std::to_string(kRows));
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE ([n]%3=0) <> ([label] IS NOT NULL)"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE [label] <> 'row '||[n]"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE ([n]%5=0) <> ([stamp] IS NOT NULL)"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE [big] <> [n]*1000003"), "0");

    // Whatever libpq this machine has, no statement carried more parameters than the oldest
    // one takes, and the blocks did go as statements of many rows.
    if (GetParam() == SqlDialect::Engine::kPostgreSQL) {
        const int largest = test_databases::LargestParameterNumberSent(connection);
        EXPECT_LE(largest, test_databases::kMostParametersOfOldestLibpq);
        EXPECT_GT(largest, test_databases::kMostParametersOfOldestLibpq / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BulkInsertEnginesTest, SONNEX_TEST_ENGINES);

}  // namespace
