#include <gtest/gtest.h>

#include "tests/db/DbFixture.h"
#include "tests/db/SampleTables.h"

namespace {

class BulkInsertTest : public DbFixture {};

// Every third row has a label and every fifth a time; the others must stay NULL even right
// after a block boundary, where the previous block's values are still in the buffers.
TEST_F(BulkInsertTest, BlocksAndFlushHonourNullsPerRow) {
    RowsTable table(connection);
    ASSERT_TRUE(table.Create());
    // As the folder scanner does: the transaction begins on the row set's own statement.
    ASSERT_TRUE(table.RowSet().Open("BEGIN TRANSACTION;", 10000));
    ASSERT_TRUE(table.PrepareInsertOrUpdateBulk(10000));
    const int kRows = 25000;
    for (int i = 0; i < kRows; ++i) {
        table.n.Set(i);
        if (i % 3 == 0)
            table.label.Set("row " + std::to_string(i));
        if (i % 5 == 0)
            table.stamp.Set(SQL_TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 58, 0});
        ASSERT_TRUE(table.InsertRow()) << i;
        if (i == 9998) {
            EXPECT_EQ(table.GetRecordCount(), 0);
        }
        if (i == 9999) {
            EXPECT_EQ(table.GetRecordCount(), 10000);
        }
    }
    EXPECT_EQ(table.GetRecordCount(), 20000);  // two full blocks; 5000 rows still pending
    ASSERT_TRUE(table.InsertFlushBulk());
    EXPECT_EQ(table.GetRecordCount(), 25000);
    EXPECT_TRUE(table.InsertFlushBulk());  // nothing pending
    Exec("COMMIT TRANSACTION;");

    EXPECT_EQ(Scalar("SELECT count(DISTINCT [n]) FROM [rows]"), "25000");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE ([n]%3=0) <> ([label] IS NOT NULL)"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE [label] <> 'row '||[n]"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE ([n]%5=0) <> ([stamp] IS NOT NULL)"), "0");
    EXPECT_EQ(Scalar("SELECT DISTINCT [stamp] FROM [rows] WHERE [stamp] IS NOT NULL"),
              "2024-02-29 23:59:58.000");
    EXPECT_EQ(Scalar("SELECT count(*) FROM [rows] WHERE [big] IS NOT NULL"), "0");
}

TEST_F(BulkInsertTest, FailingBlockIsReported) {
    RowsTable table(connection);
    ASSERT_TRUE(table.Create());
    ASSERT_TRUE(table.PrepareInsertOrUpdateBulk(4));
    for (int i = 0; i < 3; ++i) {
        if (i != 1)
            table.n.Set(i);  // row 1 breaks NOT NULL
        ASSERT_TRUE(table.InsertRow());
    }
    EXPECT_FALSE(table.InsertFlushBulk());
    EXPECT_FALSE(LinesWith("ODBC: driver message [").empty());
}

TEST_F(BulkInsertTest, PreparingForAMissingTableFails) {
    RowsTable table(connection, "[nowhere]");
    EXPECT_FALSE(table.PrepareInsertOrUpdateBulk(100));
    EXPECT_EQ(LinesWith("SQL - Prepare (").size(), 1u);
}

}  // namespace

namespace {

class TimestampParameterTest : public DbFixture {};

// A timestamp goes to the driver as text; what is stored must be what the driver itself makes
// of the timestamp bound as such (stored files and peers read these texts), odd values too.
TEST_F(TimestampParameterTest, TextSentIsStoredAsTheDriverStoresATimestamp) {
    const SQL_TIMESTAMP_STRUCT stamps[] = {
        {2024, 2, 29, 23, 59, 58, 0},
        {1970, 1, 1, 0, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59, 0},
        {2024, 1, 8, 15, 44, 42, 123456789},
        {5, 3, 4, 5, 6, 7, 999999999},
        {0, 0, 0, 0, 0, 0, 0},
        {-12, 1, 1, 0, 0, 0, 0},
        {12345, 13, 32, 24, 60, 61, 0},
        {32767, 65535, 65535, 65535, 65535, 65535, 4294967295u},
    };
    Exec("CREATE TABLE [bound] ([i] INTEGER, [stamp] TIMESTAMP);");
    auto statement = ODBCClient::AllocStatement(connection);
    ASSERT_TRUE(statement);
    ASSERT_TRUE(ODBCClient::Succeeded(
        ODBCClient::Prepare(*statement, "INSERT INTO [bound] ([i],[stamp]) VALUES (?,?);")));
    SQLINTEGER i = 0;
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLLEN lengths[2] = {0, sizeof stamp};
    ASSERT_TRUE(
        ODBCClient::Succeeded(SQLBindParameter(statement->Handle(), 1, SQL_PARAM_INPUT, SQL_C_SLONG,
                                               SQL_INTEGER, 0, 0, &i, 0, &lengths[0])));
    ASSERT_TRUE(ODBCClient::Succeeded(SQLBindParameter(statement->Handle(), 2, SQL_PARAM_INPUT,
                                                       SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19,
                                                       0, &stamp, 0, &lengths[1])));

    RowsTable table(connection);
    ASSERT_TRUE(table.Create());
    ASSERT_TRUE(table.PrepareInsertOrUpdateBulk(4));  // more rows than a block, and a flush
    for (const SQL_TIMESTAMP_STRUCT& value : stamps) {
        stamp = value;
        ASSERT_TRUE(ODBCClient::Succeeded(ODBCClient::Execute(*statement))) << i;
        table.n.Set(i++);
        table.stamp.Set(value);
        ASSERT_TRUE(table.InsertRow());
    }
    ASSERT_TRUE(table.InsertFlushBulk());

    const auto expected = Column("SELECT quote([stamp]) FROM [bound] ORDER BY [i]");
    const auto stored = Column("SELECT quote([stamp]) FROM [rows] ORDER BY [n]");
    ASSERT_EQ(expected.size(), std::size(stamps));
    EXPECT_EQ(stored, expected);
}

}  // namespace
