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
