/*
 * Checks the SQL texts that a table declaration produces and what running them does. A list of
 * columns is turned into a table that owns its fields. The parametrised test compares the create
 * text, runs it twice, then asks SQLite's own schema table which objects exist. The other tests
 * cover bad declarations, the insert and select texts, how failures are reported, and the cleanup
 * of a table whose name starts with a number sign.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/ODBCTable.h"
#include "tests/db/DbFixture.h"

namespace {

enum class Kind { U64, I32, U32, Float, Stamp, Wide260, Narrow50 };

struct Column {
    Kind kind;
    std::string name;
    unsigned flags;
};

// A table declared from a list of columns, for checking the texts a declaration produces.
class DeclaredTable : public ODBCTable {
public:
    DeclaredTable(const std::string& name, ODBCClient::ConnectionPtr connection, bool temporary,
                  const std::vector<Column>& columns)
        : ODBCTable(name, std::move(connection), temporary) {
        for (const auto& column : columns) {
            // The vector takes ownership before the field is registered. When the vector grows
            // only the pointers move, so a reference handed to AddField still points at the same
            // field.
            m_fields.push_back(Make(column.kind));
            AddField(*m_fields.back(), column.name, column.flags);
        }
    }

private:
    static std::unique_ptr<ODBCFieldBase> Make(Kind kind) {
        switch (kind) {
            case Kind::U64:
                return std::make_unique<ODBCField<uint64_t>>();
            case Kind::I32:
                return std::make_unique<ODBCField<int32_t>>();
            case Kind::U32:
                return std::make_unique<ODBCField<uint32_t>>();
            case Kind::Float:
                return std::make_unique<ODBCField<float>>();
            case Kind::Stamp:
                return std::make_unique<ODBCField<SQL_TIMESTAMP_STRUCT>>();
            case Kind::Wide260:
                return std::make_unique<ODBCField<ODBCWideText, 260>>();
            case Kind::Narrow50:
                return std::make_unique<ODBCField<ODBCNarrowText, 50>>();
        }
        // No enumerator gets here. The constructor dereferences the result, so a new kind needs
        // its own case above.
        return nullptr;
    }
    // Being a member of the derived class, this is built after the ODBCTable base, so the fields
    // are added in the constructor body and cannot be passed to the base.
    std::vector<std::unique_ptr<ODBCFieldBase>> m_fields;
};

// These are bit flags, and the cases below combine them with |.
constexpr unsigned kIndexed = ODBCRowSet::kIndexed;
constexpr unsigned kNotNull = ODBCRowSet::kNotNull;
constexpr unsigned kUnique = ODBCRowSet::kUnique;
constexpr unsigned kPrimaryKey = ODBCRowSet::kPrimaryKey;

struct CreateCase {
    const char* label;
    const char* table;
    bool temporary;
    std::vector<Column> columns;
    const char* expected;
    const char* master;  // where the driver lists what the text made
    // Names without brackets, tables before indexes and then by name, to match the order of the
    // query in the test.
    std::vector<std::string> objects;
};

class CreateTextTest : public DbFixture, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateTextTest, TextIsExactAndCreatesWhatItSays) {
    const CreateCase& c = GetParam();
    DeclaredTable table(c.table, connection, c.temporary, c.columns);
    EXPECT_EQ(table.GetCreateSQL(), c.expected);
    ASSERT_TRUE(table.Create());
    // Running it again is harmless.
    ASSERT_TRUE(table.Create());
    // Within a fixture test, Column means the query helper of DbFixture, not the struct above,
    // because class members are found first. The filter skips the indexes SQLite creates by itself
    // for UNIQUE columns, such as the one for [code]. Sorting by type in descending order puts
    // table before index.
    EXPECT_EQ(Column(std::string("SELECT name FROM ") + c.master +
                     " WHERE name NOT LIKE 'sqlite_autoindex%' ORDER BY type DESC, name"),
              c.objects);
}

// The expected texts pin down several rules. An index is named idx_idx_ plus the column name, so
// [b] gives [idx_idx_b], with no part of the table name in it. A unique indexed column gets UNIQUE
// in its declaration and a unique index as well. A primary key column gets neither, even with all
// three flags set. Signed and unsigned integers are both INTEGER. An index on a temporary table is
// listed in the temporary schema beside its table.
INSTANTIATE_TEST_SUITE_P(
    Declarations, CreateTextTest,
    ::testing::Values(
        CreateCase{"NotNullAndIndexed",
                   "[t]",
                   false,
                   {{Kind::U64, "[id]", kNotNull}, {Kind::Wide260, "[file_name]", kIndexed}},
                   "CREATE TABLE IF NOT EXISTS [t] ([id] INTEGER NOT NULL,[file_name] "
                   "VARCHAR(260));CREATE INDEX IF NOT EXISTS [idx_idx_file_name] on [t] "
                   "([file_name]);",
                   "sqlite_master",
                   {"t", "idx_idx_file_name"}},
        CreateCase{"Temporary",
                   "[scanner]",
                   true,
                   {{Kind::U64, "[folder_id]", 0},
                    {Kind::U64, "[call_id]", 0},
                    {Kind::Stamp, "[modified_time]", 0}},
                   "CREATE TEMP TABLE IF NOT EXISTS [scanner] ([folder_id] INTEGER,[call_id] "
                   "INTEGER,[modified_time] TIMESTAMP);",
                   "sqlite_temp_master",
                   {"scanner"}},
        CreateCase{"PrimaryKeyGetsNeitherUniqueNorIndex",
                   "[k]",
                   false,
                   {{Kind::U64, "[k_id]", kPrimaryKey | kUnique | kIndexed},
                    {Kind::Float, "[score]", kNotNull}},
                   "CREATE TABLE IF NOT EXISTS [k] ([k_id] INTEGER PRIMARY KEY,[score] REAL NOT "
                   "NULL);",
                   "sqlite_master",
                   {"k"}},
        CreateCase{"UniqueIndexedAndTypes",
                   "[u]",
                   false,
                   {{Kind::Narrow50, "[code]", kUnique | kIndexed | kNotNull},
                    {Kind::I32, "[a]", 0},
                    {Kind::U32, "[b]", kIndexed}},
                   "CREATE TABLE IF NOT EXISTS [u] ([code] VARCHAR(50) NOT NULL UNIQUE,[a] "
                   "INTEGER,[b] INTEGER);CREATE UNIQUE INDEX IF NOT EXISTS [idx_idx_code] ON [u] "
                   "([code]);CREATE INDEX IF NOT EXISTS [idx_idx_b] on [u] ([b]);",
                   "sqlite_master",
                   {"u", "idx_idx_b", "idx_idx_code"}},
        CreateCase{"TemporaryWithIndex",
                   "[tt]",
                   true,
                   {{Kind::Wide260, "[name]", kIndexed}},
                   "CREATE TEMP TABLE IF NOT EXISTS [tt] ([name] VARCHAR(260));CREATE INDEX IF "
                   "NOT EXISTS [idx_idx_name] on [tt] ([name]);",
                   "sqlite_temp_master",
                   {"tt", "idx_idx_name"}}),
    [](const auto& param) { return std::string(param.param.label); });

class TableTest : public DbFixture {};

TEST_F(TableTest, DeclarationErrors) {
    // A table without columns can be constructed, and only asking for its create text throws. A
    // repeated column name is refused earlier, in the constructor, even when the types differ and
    // another column stands between the two.
    DeclaredTable empty("[e]", connection, false, {});
    EXPECT_THROW(empty.GetCreateSQL(), ODBCRowSet::Exception);
    EXPECT_THROW(
        DeclaredTable("[d]", connection, false,
                      {{Kind::U64, "[a]", 0}, {Kind::I32, "[b]", 0}, {Kind::U32, "[a]", 0}}),
        std::invalid_argument);
}

TEST_F(TableTest, SelectAndInsertTexts) {
    DeclaredTable table("[s]", connection, false, {{Kind::U64, "[a]", 0}, {Kind::I32, "[b]", 0}});
    ODBCField<int32_t> twice;
    EXPECT_EQ(table.GetInsertSQL(), "INSERT INTO [s] ([a],[b]) VALUES(?,?);");
    // An expression follows the declared fields in the select text, in parentheses and with its
    // name as the alias.
    table.RowSet().AddExpression(twice, "[c]", "[b]*2");
    EXPECT_EQ(table.GetSelectSQL(), "SELECT [a],[b],([b]*2) AS [c] FROM [s]");
}

TEST_F(TableTest, CountsAndLastIdReportFailures) {
    DeclaredTable table("[missing]", connection, false, {{Kind::U64, "[a]", 0}});
    // -1 means the count failed, here because the table does not exist yet, while 0 after Create
    // means an empty table.
    EXPECT_EQ(table.GetRecordCount(), -1);
    uint64_t id = 0;
    EXPECT_FALSE(table.GetLastInsertId(id));
    ASSERT_TRUE(table.Create());
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_FALSE(table.GetLastInsertId(id));  // no rows, so no answer
}

// Leaving the inner block destroys the table object, and the count falls from 1 to 0 because the
// name starts with a number sign. The table is declared as not temporary, so it is looked up in
// sqlite_master and not in the temporary list.
TEST_F(TableTest, NumberSignTableIsDroppedWithItsObject) {
    {
        DeclaredTable table("[#scratch]", connection, false, {{Kind::U64, "[a]", 0}});
        ASSERT_TRUE(table.Create());
        EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE name='#scratch'"), "1");
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE name='#scratch'"), "0");
}

}  // namespace
