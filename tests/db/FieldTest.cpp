/*
 * Checks the field buffers that carry values to and from the database. The first tests look at
 * sizes, indicators and null state in memory only. The others set fields of a sample table, insert
 * the row, and compare what the database holds, either through a plain query or by reading back
 * into the same fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/ODBCField.h"
#include "tests/db/DbFixture.h"
#include "tests/db/SampleTables.h"

namespace {

TEST(ODBCFieldTest, BufferShapes) {
    ODBCField<ODBCNarrowText, 2> two;
    ODBCField<ODBCNarrowText, 50> fifty;
    ODBCField<ODBCWideText, 260> wide;
    ODBCField<uint64_t> u64;
    ODBCField<SQL_TIMESTAMP_STRUCT> stamp;
    // The text sizes fit rounding up to a multiple of four: 2 gives 4, 50 gives 52, and 260 stays
    // 260. The wide field also takes one byte per declared unit, not two.
    EXPECT_EQ(two.GetElementSize(), 4u);
    EXPECT_EQ(fifty.GetElementSize(), 52u);
    EXPECT_EQ(wide.GetElementSize(), 260u);
    EXPECT_EQ(u64.GetElementSize(), 8u);
    EXPECT_EQ(stamp.GetElementSize(), 16u);
    fifty.Set("kept");
    fifty.Resize(3);
    // Three elements of 52 bytes make 156. Growing keeps the value in row 0 and leaves the new row
    // 2 NULL, and the valid rows are 0 to 2, so selecting row 3 throws.
    EXPECT_EQ(fifty.GetBufferSize(), 156u);
    EXPECT_TRUE(fifty.IsNull(2));
    std::string kept;
    EXPECT_TRUE(fifty.Get(0, kept));
    EXPECT_EQ(kept, "kept");
    EXPECT_THROW(fifty.SetCurrentRow(3), std::invalid_argument);
}

TEST(ODBCFieldTest, SetGetAndNull) {
    ODBCField<uint32_t> value;
    uint32_t out = 7;
    // A new field starts out NULL, so Get reports false until something is set.
    EXPECT_FALSE(value.Get(out));
    value.Set(0xFFFFFFFFu);
    ASSERT_TRUE(value.Get(out));
    EXPECT_EQ(out, 0xFFFFFFFFu);
    EXPECT_EQ(value.AsText(), "4294967295");
    // For a fixed-size value the indicator is its byte length. For text, as checked further down,
    // it is SQL_NTS, which tells the driver to look for the terminator.
    EXPECT_EQ(value.GetIndicators()[0], 4);
    value.SetNull();
    EXPECT_EQ(value.AsText(), "");

    ODBCField<ODBCWideText, 16> text;
    text.Set(u"h\u00e9llo");
    std::string utf8;
    ASSERT_TRUE(text.Get(utf8));
    EXPECT_EQ(utf8, "h\xc3\xa9llo");
    EXPECT_EQ(text.GetIndicators()[0], SQL_NTS);
}

// Text is cut to N-1 bytes, never inside a character, and comes back from the database as cut.
struct TextCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    std::u16string wide;  // set through the wide column when not empty
    std::string narrow;   // else through the 2-byte narrow column
    std::string stored;
};

class TextTruncationTest : public DbFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTruncationTest, StoredAsCut) {
    const TextCase& c = GetParam();
    RowsTable table(connection);
    ASSERT_TRUE(table.Create());
    // [n] is declared NOT NULL, so the insert needs it even though this test only looks at a text
    // column.
    table.n.Set(1);
    if (!c.wide.empty()) {
        table.label.Set(c.wide);
    } else {
        table.code.Set(c.narrow);
    }
    ASSERT_TRUE(table.InsertRow());
    const char* column = c.wide.empty() ? "[code]" : "[label]";
    EXPECT_EQ(Scalar(std::string("SELECT ") + column + " FROM [rows]"), c.stored);
}

std::u16string Repeat(const std::u16string& unit, size_t count) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

std::string Repeat(const std::string& unit, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

// The 2-byte column has room for one byte of text: IO becomes I, and a character of two bytes
// leaves nothing. That case expects an empty string, not NULL, which Scalar would return as the
// word NULL.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTruncationTest,
    ::testing::Values(
        TextCase{"Ascii300In260", Repeat(u"x", 300), {}, Repeat("x", 259)},
        // 2-byte characters: 259 bytes would end in the middle of the 130th.
        TextCase{"TwoByteCharactersNotSplit", Repeat(u"\u00e9", 200), {}, Repeat("\xc3\xa9", 129)},
        // A character outside the 16-bit range, as a surrogate pair in UTF-16.
        TextCase{"BeyondSixteenBits", u"clef \U0001D11E", {}, "clef \xf0\x9d\x84\x9e"},
        TextCase{"NarrowTwoBytes", {}, "IO", "I"},
        TextCase{"NarrowMultiByteDropped", {}, "\xc3\xa9", ""}),
    [](const auto& param) { return std::string(param.param.label); });

class RoundTripTest : public DbFixture {};

// Unsigned values above the signed range are stored negative by the driver; they must read
// back as the same unsigned values, and NULLs as NULL.
TEST_F(RoundTripTest, UnsignedValuesAndTimesReadBackUnchanged) {
    RowsTable table(connection);
    ASSERT_TRUE(table.Create());
    // Zero, the lowest value with the top bit set, and the highest value. The last one is all
    // ones, which reads as -1 when taken as signed.
    const uint64_t bigs[] = {0, 1ull << 63, 0xFFFFFFFFFFFFFFFFull};
    const uint32_t smalls[] = {0, 0x80000000u, 0xFFFFFFFFu};
    for (int i = 0; i < 3; ++i) {
        table.n.Set(i);
        table.big.Set(bigs[i]);
        table.small.Set(smalls[i]);
        table.flag.Set(i == 1);
        // The seconds carry the row number, so a stamp left over from another row would be
        // noticed.
        table.stamp.Set(SQL_TIMESTAMP_STRUCT{1999, 12, 31, 0, 0, static_cast<SQLUSMALLINT>(i), 0});
        ASSERT_TRUE(table.InsertRow());
    }
    table.n.Set(3);
    table.big.SetNull();
    table.small.SetNull();
    table.flag.SetNull();
    table.stamp.SetNull();
    ASSERT_TRUE(table.InsertRow());

    // Ordering by [n] makes the loop index match the row, and a block of 8 is larger than the four
    // rows inserted.
    ASSERT_TRUE(table.RowSet().Open(table.GetSelectSQL() + " ORDER BY [n]", 8));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(table.RowSet().Move(ODBCRowSet::kNext)) << i;
        // Row 0 stores zeros, so starting from 1 shows that Get really wrote the value.
        uint64_t big = 1;
        uint32_t small = 1;
        bool flag = false;
        SQL_TIMESTAMP_STRUCT stamp{};
        ASSERT_TRUE(table.big.Get(big));
        ASSERT_TRUE(table.small.Get(small));
        ASSERT_TRUE(table.flag.Get(flag));
        ASSERT_TRUE(table.stamp.Get(stamp));
        EXPECT_EQ(big, bigs[i]);
        EXPECT_EQ(small, smalls[i]);
        EXPECT_EQ(flag, i == 1);
        EXPECT_EQ(stamp.year, 1999);
        EXPECT_EQ(stamp.month, 12);
        EXPECT_EQ(stamp.day, 31);
        EXPECT_EQ(stamp.second, i);
    }
    // The fourth row is the one with NULLs, and the Move after it must find the end.
    ASSERT_TRUE(table.RowSet().Move(ODBCRowSet::kNext));
    uint64_t big = 0;
    EXPECT_FALSE(table.big.Get(big));
    EXPECT_TRUE(table.stamp.IsNull());
    EXPECT_FALSE(table.RowSet().Move(ODBCRowSet::kNext));
}

}  // namespace
