// The database setting through sonnexctl: shown, set with its password kept protected, refused
// when it would not make a connection.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ToolRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace {

// Each test runs with a fresh temporary folder as its data root, so a setting stored by one test
// is not there for the next. The tool is run as a separate program, and what it stored is checked
// through its output and, in one test, through the file itself.
class DatabaseToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
        // The password reaches the tool through a file, so it does not stand among the arguments.
        // The line break ends the line in the file and is not part of kPassword.
        passwordFile = dir.File("password");
        WriteWholeFile(passwordFile, std::string(kPassword) + "\n");
    }

    // Reads the stored setting straight from disk, so a test can see what the tool's own output
    // would not show.
    std::string GlobalXml() const {
        return ReadWholeFile(dir.File("root") + "/Quillmoor/Sonnex/Configuration/global.xml");
    }

    static constexpr const char* kPassword = "Shared-Index-Secret-41";
    TempDir dir;
    std::string passwordFile;
};

TEST_F(DatabaseToolTest, SetShownAndSetBackWithThePasswordNeverInTheClear) {
    const ToolResult unset = Sonnexctl({"database"});
    ASSERT_EQ(unset.status, 0) << unset.err;
    EXPECT_EQ(unset.out, "engine: SQLite\n");

    // No --db-name is given here, so the "name: sonnex" expected below is what the tool fills in
    // by itself.
    const ToolResult set =
        Sonnexctl({"database", "--engine", "postgresql", "--db-server", "/run/team-db", "--db-port",
                   "5433", "--db-user", "team", "--db-password-file", passwordFile});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string shown =
        "engine: PostgreSQL\nserver: /run/team-db\nport: 5433\nname: sonnex\nuser: team\n"
        "password: (set)\n";
    EXPECT_EQ(set.out, shown);
    // A second run has only the stored setting to go by, so equal output shows that the change was
    // saved and not merely echoed.
    EXPECT_EQ(Sonnexctl({"database"}).out, shown);
    const std::string file = GlobalXml();
    EXPECT_NE(file.find("<Engine>PostgreSQL</Engine>"), std::string::npos) << file;
    // The element has to be there, or the search below would also pass if the password had simply
    // been dropped.
    EXPECT_NE(file.find("<Password>"), std::string::npos) << file;
    for (const std::string& text : {file, set.out, set.err})
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;

    // One value changed keeps the others, the password among them.
    const ToolResult renamed = Sonnexctl({"database", "--db-name", "calls"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    // The text looked for spans three lines, so it also fixes their order and that nothing comes
    // between them.
    EXPECT_NE(renamed.out.find("name: calls\nuser: team\npassword: (set)\n"), std::string::npos)
        << renamed.out;

    const ToolResult back = Sonnexctl({"database", "--engine", "sqlite"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "engine: SQLite\n");
    EXPECT_EQ(Sonnexctl({"database"}).out, "engine: SQLite\n");
}

TEST_F(DatabaseToolTest, SettingsThatMakeNoConnectionAreRefusedAndLeaveTheSettingAlone) {
    // Status 2 goes with arguments that are refused as such, status 1 with a password file that
    // cannot be read.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--engine", "oracle"}, 2},
        {{"--engine", "sqlite", "--db-server", "db"}, 2},
        {{"--engine", "postgresql"}, 2},                        // no server, no user
        {{"--db-server", "db;Driver=x", "--db-user", "u"}, 2},  // another attribute smuggled in
        {{"--db-server", "db", "--db-user", "u", "--db-port", "54x"}, 2},
        {{"--db-server", "db", "--db-user", "u", "--db-password-file", "/nonexistent"}, 1},
        {{"--db-server"}, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"database"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult result = Sonnexctl(args);
        EXPECT_EQ(result.status, c.status) << args.back() << ": " << result.err;
        // The cases share one data root, so the setting is read back after each: a part stored by
        // one refused call would show here.
        EXPECT_EQ(Sonnexctl({"database"}).out, "engine: SQLite\n") << args.back();
    }
}

// The tools that read the index (list, report-db, export, report) read the one the setting
// names, not a file of the data root that a shared index leaves empty.
TEST_F(DatabaseToolTest, TheIndexTheSettingNamesIsTheOneTheToolsFillAndList) {
    std::string reason;
    // Without a PostgreSQL server to use, the test is skipped with the reason and does not fail.
    if (!test_databases::Available(SqlDialect::Engine::kPostgreSQL, reason))
        GTEST_SKIP() << reason;
    const DatabaseLocation server =
        test_databases::NewDatabase(SqlDialect::Engine::kPostgreSQL, {});
    // Replaces the password written by SetUp with the one this server takes.
    WriteWholeFile(passwordFile, server.password + "\n");
    const ToolResult set =
        Sonnexctl({"database", "--engine", "postgresql", "--db-server", server.host, "--db-port",
                   server.port, "--db-name", server.database, "--db-user", server.user,
                   "--db-password-file", passwordFile});
    ASSERT_EQ(set.status, 0) << set.err;

    const std::string rec = dir.File("rec");
    ASSERT_EQ(Zelgen({"tree", rec, "--count", "12", "--seed", "3", "--plain"}).status, 0);
    const ToolResult indexed = Sonnexctl({"index", "--folder", rec});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_NE(indexed.err.find("12 calls"), std::string::npos) << indexed.err;

    // The list command is told neither folder nor database, so it can find the calls only through
    // the stored setting.
    const ToolResult listed = Sonnexctl({"list", "--csv"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Rows end with CR LF; a comment may hold a bare line break.
    size_t rows = 0;
    // Steps over both characters of each CR LF found; 12 calls and the header give 13.
    for (size_t at = listed.out.find("\r\n"); at != std::string::npos;
         at = listed.out.find("\r\n", at + 2))
        ++rows;
    EXPECT_EQ(rows, 1u + 12u) << listed.out;  // the header and one row a call
    EXPECT_NE(listed.out.find(rec + "/"), std::string::npos) << listed.out;
}

}  // namespace
