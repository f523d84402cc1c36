/*
 * Walks a row set over 25 rows numbered 1 to 25. Setup fills the table and binds the single field
 * n, and after each successful Move the tests read the current row through that field. Because
 * each value equals its position in the ordered result, a wrong position shows up as a wrong
 * value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "db/ODBCRowSet.h"
#include "tests/db/DbFixture.h"

namespace {

class RowSetTest : public DbFixture {
protected:
    // The base setup must run first, since Exec needs its connection.
    void SetUp() override {
        DbFixture::SetUp();
        Exec("CREATE TABLE [seq] ([n] INTEGER);");
        // Starts at 1 and adds one while x is below 25, so 25 is the last value.
        Exec(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<25) "
            "INSERT INTO [seq] SELECT x FROM c;");
        rowSet = std::make_unique<ODBCRowSet>(connection, "[seq]");
        rowSet->AddField(n, "[n]", 0);
    }

    // Reads on from the current position until a Move fails.
    std::vector<int32_t> ReadForward() {
        std::vector<int32_t> values;
        while (rowSet->Move(ODBCRowSet::kNext))
            values.push_back(Value());
        return values;
    }

    int32_t Value() {
        // -1 is not in the table, so a value that was not read stands out.
        int32_t value = -1;
        EXPECT_TRUE(n.Get(value));
        return value;
    }

    // Declared before the row set so that it is destroyed after it: the row set refers to this
    // field.
    ODBCField<int32_t> n;
    std::unique_ptr<ODBCRowSet> rowSet;
};

std::vector<int32_t> OneTo(int32_t last) {
    std::vector<int32_t> values;
    for (int32_t i = 1; i <= last; ++i)
        values.push_back(i);
    return values;
}

// 25 rows in blocks of 10: the walk crosses two block boundaries, ends in a short block, and
// fails past the end.
TEST_F(RowSetTest, NextCrossesBlocksAndStopsAtTheEnd) {
    for (bool forwardOnly : {false, true}) {
        SCOPED_TRACE(forwardOnly ? "forward-only" : "static");
        // The static result of the first pass is still open here, so the second pass also shows
        // that Open can replace an open result.
        rowSet->SetForwardOnly(forwardOnly);
        ASSERT_TRUE(rowSet->Open("SELECT [n] FROM [seq] ORDER BY [n];", 10));
        EXPECT_EQ(ReadForward(), OneTo(25));
        EXPECT_FALSE(rowSet->Move(ODBCRowSet::kNext));
        if (forwardOnly)
            rowSet->Close();
    }
}

TEST_F(RowSetTest, FirstAndAbsoluteOnAStaticCursor) {
    ASSERT_TRUE(rowSet->Open("SELECT [n] FROM [seq] ORDER BY [n];", 10));
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kAbsolute, 17));
    EXPECT_EQ(Value(), 17);
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kAbsolute, 20));  // inside the loaded block
    EXPECT_EQ(Value(), 20);
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kNext));
    EXPECT_EQ(Value(), 21);
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kFirst));
    EXPECT_EQ(Value(), 1);
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kAbsolute, 25));
    EXPECT_EQ(Value(), 25);
    // Absolute positions count from 1, so 26 is past the end and 0 is no row at all.
    EXPECT_FALSE(rowSet->Move(ODBCRowSet::kAbsolute, 26));
    EXPECT_FALSE(rowSet->Move(ODBCRowSet::kAbsolute, 0));
}

TEST_F(RowSetTest, ForwardOnlyRefusesScrolling) {
    rowSet->SetForwardOnly(true);
    ASSERT_TRUE(rowSet->Open("SELECT [n] FROM [seq] ORDER BY [n];", 10));
    // A refused jump must not move the cursor: the next Move still lands on row 1.
    EXPECT_FALSE(rowSet->Move(ODBCRowSet::kAbsolute, 5));
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kNext));
    EXPECT_EQ(Value(), 1);
    EXPECT_FALSE(rowSet->Move(ODBCRowSet::kAbsolute, 15));
}

TEST_F(RowSetTest, EmptyResultAndNoStatement) {
    EXPECT_FALSE(rowSet->Move(ODBCRowSet::kNext));  // nothing opened
    ASSERT_TRUE(rowSet->Open("SELECT [n] FROM [seq] WHERE [n] > 100;", 10));
    EXPECT_FALSE(rowSet->Move(ODBCRowSet::kNext));
    EXPECT_FALSE(rowSet->Open("SELECT [n] FROM [nosuch];", 10));
}

TEST_F(RowSetTest, ColumnListAndDuplicateNames) {
    ODBCField<int32_t> twice;
    rowSet->AddExpression(twice, "[twice]", "[n]*2");
    EXPECT_EQ(rowSet->GetColumnList(), "[n],([n]*2) AS [twice]");
    // Fields and expressions share one set of names, so a clash with either kind is refused.
    ODBCField<int32_t> other;
    EXPECT_THROW(rowSet->AddField(other, "[n]", 0), std::invalid_argument);
    EXPECT_THROW(rowSet->AddExpression(other, "[twice]", "1"), std::invalid_argument);
    ASSERT_TRUE(rowSet->Open("SELECT " + rowSet->GetColumnList() + " FROM [seq] ORDER BY [n];", 4));
    // Row 6 lies beyond the first block of 4, and the expression field follows to it, giving 6*2 =
    // 12.
    ASSERT_TRUE(rowSet->Move(ODBCRowSet::kAbsolute, 6));
    int32_t value = 0;
    ASSERT_TRUE(twice.Get(value));
    EXPECT_EQ(value, 12);
    // Rows within a block count from 0, so a block of 4 ends at row 3.
    EXPECT_THROW(rowSet->SetRow(4), std::invalid_argument);
}

}  // namespace
