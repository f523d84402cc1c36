/*
 * Checks opening a database file, the ways opening can fail, and storing named values. A small
 * subclass supplies the default path and one [info] table. OpenFile connects and then calls
 * OpenTables, and a failure in either step must leave the object disconnected with an empty path.
 * The fixture adds the temporary folder and the log lines.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "db/ODBCTable.h"
#include "db/ZelDatabase.h"
#include "tests/db/DbFixture.h"

namespace {

class InfoTable : public ODBCTable {
public:
    explicit InfoTable(ODBCClient::ConnectionPtr connection)
        : ODBCTable("[info]", std::move(connection), false) {
        // The unique name is what makes a second plain insert of the same name fail.
        AddField(name, "[name]", ODBCRowSet::kUnique);
        AddField(value, "[value]");
    }
    ODBCField<ODBCWideText, 1024> name;
    ODBCField<ODBCWideText, 1024> value;
};

class InfoDatabase : public ZelDatabase {
public:
    explicit InfoDatabase(std::string defaultPath) : m_default(std::move(defaultPath)) {}
    // Disconnects while this class's members and overrides still exist, since they are gone once
    // the base destructor runs.
    ~InfoDatabase() override { Disconnect(); }
    std::string GetDefaultPath() const override { return m_default; }
    // Must be set before OpenFile, which is when OpenTables reads it.
    bool failTables = false;

protected:
    bool OpenTables() override {
        if (failTables)
            return false;
        return InfoTable(GetConnection()).Create();
    }

private:
    std::string m_default;
};

class ZelDatabaseTest : public DbFixture {};

TEST_F(ZelDatabaseTest, OpensAPathWithSpacesAndSeparators) {
    // The driver creates the file but not its folder, as the next test shows.
    std::filesystem::create_directories(dir.File("a b;c"));
    InfoDatabase db(dir.File("a b;c/x y.db"));
    ASSERT_TRUE(db.OpenFile());
    EXPECT_TRUE(db.IsConnected());
    // The semicolon must be escaped because it separates the settings of a connection string, and
    // the path would end at it.
    const std::string url = "file://" + dir.path() + "/a%20b%3Bc/x%20y.db";
    EXPECT_EQ(db.GetPath(), url);
    EXPECT_EQ(LinesWith("Database: Connecting to ODBC database file: " + url + ".\n").size(), 1u);
    EXPECT_EQ(LinesWith("ODBC: Connected to driver 'driver={SQLite3 ODBC Driver};database=" + url +
                        ";Server=;syncpragma=NORMAL;timeout=10000;fksupport=1;JournalMode=WAL;'\n")
                  .size(),
              1u);
    EXPECT_TRUE(std::filesystem::exists(dir.File("a b;c/x y.db")));
}

TEST_F(ZelDatabaseTest, UnopenablePathLogsTheUrl) {
    InfoDatabase db("/unused");
    // A path passed in wins over the default one, and the logged URL is built from it.
    EXPECT_FALSE(db.OpenFile(dir.File("no such folder/c.db")));
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(db.GetPath(), "");
    EXPECT_EQ(LinesWith("Database: *** ERROR *** Can't open ODBC database file: file://" +
                        dir.path() + "/no%20such%20folder/c.db.\n")
                  .size(),
              1u);
}

TEST_F(ZelDatabaseTest, FailingTablesReleaseTheConnection) {
    InfoDatabase db(dir.File("t.db"));
    // The connection itself succeeds here, so the failure comes after there is something to
    // release.
    db.failTables = true;
    EXPECT_FALSE(db.OpenFile());
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(db.GetPath(), "");
}

TEST_F(ZelDatabaseTest, SetValueInsertsThenUpdatesInPlace) {
    // Sharing the file lets the fixture's connection read what db writes through its own.
    InfoDatabase db(dir.File("test.db"));  // the fixture's own file
    ASSERT_TRUE(db.OpenFile());
    std::string value;
    EXPECT_FALSE(db.GetValue("Schema Version", value));
    EXPECT_TRUE(db.SetValue("Schema Version", "1"));
    EXPECT_TRUE(db.SetValue("Schema Version", "2"));
    ASSERT_TRUE(db.GetValue("Schema Version", value));
    EXPECT_EQ(value, "2");
    // Quotes and non-ASCII text are values like any other.
    EXPECT_TRUE(db.SetValue("it's", "caf\xc3\xa9 'x'"));
    ASSERT_TRUE(db.GetValue("it's", value));
    EXPECT_EQ(value, "caf\xc3\xa9 'x'");
    // Two rows, not three, show that the second SetValue changed the existing row. Capital S sorts
    // before small i by byte value.
    EXPECT_EQ(Column("SELECT [name]||'='||[value] FROM [info] ORDER BY [name]"),
              (std::vector<std::string>{"Schema Version=2", "it's=caf\xc3\xa9 'x'"}));
    EXPECT_THROW(db.InsertValue("Schema Version", "3"), std::exception);
}

}  // namespace
