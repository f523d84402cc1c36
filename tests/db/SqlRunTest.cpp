/*
 * Checks statements that are prepared once and then run repeatedly with text values for their
 * placeholders, including what is logged and how they behave after a failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/SqlRun.h"
#include "tests/db/DbFixture.h"

namespace {

class PreparedTest : public DbFixture {};

TEST_F(PreparedTest, PreparedOnceAndRunWithNewValuesEachTime) {
    Exec("CREATE TABLE [t] ([id] INTEGER, [name] VARCHAR(32) NOT NULL);");
    sqlrun::Prepared insert(connection, "INSERT INTO [t] VALUES (?,?);");
    sqlrun::Prepared largest(connection, "SELECT max([id]) FROM [t] WHERE [name]=?;");
    // Values are given as text even for the INTEGER column, and the quote in the name needs no
    // escaping because the value is bound, not pasted into the SQL.
    EXPECT_TRUE(insert.Run({"1", "O'Brien"}));
    EXPECT_TRUE(insert.Run({"2", "Gr\xc3\xbc\xc3\x9f"}));
    EXPECT_TRUE(insert.Run({"3", "O'Brien"}));
    EXPECT_EQ(Column("SELECT [id]||' '||[name] FROM [t] ORDER BY 1"),
              (std::vector<std::string>{"1 O'Brien", "2 Gr\xc3\xbc\xc3\x9f", "3 O'Brien"}));
    uint64_t id = 0;
    EXPECT_TRUE(largest.QueryNumber({"O'Brien"}, id));
    EXPECT_EQ(id, 3u);
    // No row and a NULL value are both "none", and leave the number alone.
    EXPECT_FALSE(largest.QueryNumber({"nobody"}, id));
    // max over no rows still returns one row, holding NULL, so id keeps the 3 from the query
    // before.
    EXPECT_EQ(id, 3u);
    // The text is logged once, when prepared; the runs add no lines.
    const auto lines = LinesWith("INSERT INTO [t] VALUES (?,?);");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SQL - Prepare"), std::string::npos) << lines[0];
}

TEST_F(PreparedTest, AFailedRunLogsItsValuesAndTheNextRunStillWorks) {
    Exec("CREATE TABLE [t] ([id] INTEGER PRIMARY KEY);");
    sqlrun::Prepared insert(connection, "INSERT INTO [t] VALUES (?);");
    EXPECT_TRUE(insert.Run({"7"}));
    // The repeated key breaks the primary key. The same prepared statement must then accept 8,
    // which leaves two rows.
    EXPECT_FALSE(insert.Run({"7"}));
    const auto values = LinesWith("SQL - Values");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NE(values[0].find("1='7'"), std::string::npos) << values[0];
    EXPECT_TRUE(insert.Run({"8"}));
    EXPECT_EQ(Scalar("SELECT count(*) FROM [t]"), "2");

    // Preparing against a missing table does not throw here. The failure shows as false from each
    // run.
    sqlrun::Prepared broken(connection, "SELECT * FROM [nosuch] WHERE [id]=?;");
    uint64_t number = 0;
    EXPECT_FALSE(broken.Run({"1"}));
    EXPECT_FALSE(broken.QueryNumber({"1"}, number));
}

}  // namespace
