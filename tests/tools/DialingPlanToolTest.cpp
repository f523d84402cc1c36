// The dialing plan through sonnexctl: shown, changed, and the index rebuilt under it.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "ToolRunner.h"
#include "tests/support/TempDir.h"

namespace {

// Gives each test its own data root and a folder of generated recordings. The tests change the
// plan and the index through the tool, then read the index database directly, so that what is
// checked is the stored columns and not the tool's account of them.
class DialingPlanToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before the first tool run: Count looks for the database below this same
        // root.
        setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
        rec = dir.File("rec");
        // The fixed seed keeps the numbers the same from run to run. The tests compare counts with
        // one another and do not rely on the 40.
        ASSERT_EQ(Zelgen({"tree", rec, "--count", "40", "--seed", "7", "--pass", "k1"}).status, 0);
    }

    ToolResult Index(bool rebuild) {
        std::vector<std::string> args = {"index", "--folder", rec, "--pass", "k1"};
        if (rebuild)
            args.push_back("--rebuild");
        return Sonnexctl(args);
    }

    // One number from the index.
    long long Count(const std::string& sql) const {
        const std::string path =
            dir.File("root") + "/Quillmoor/Sonnex/Configuration/Data/CallsData.db";
        sqlite3* db = nullptr;
        // Stays -1 when the database does not open, the statement does not compile or no row comes
        // back. No count(*) gives -1, so such a failure cannot pass for an empty result.
        long long value = -1;
        // Read-only, so a missing database is an error and is not created empty by the check
        // itself.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                value = sqlite3_column_int64(statement, 0);
            // Finalizing a null statement does nothing, so a failed prepare needs no case of its
            // own.
            sqlite3_finalize(statement);
        }
        // Closed even after a failed open, since SQLite may hand out a handle then too.
        sqlite3_close(db);
        return value;
    }
    // The calls whose number was divided: either of the two columns is filled.
    long long Split() const {
        return Count(
            "SELECT count(*) FROM [calls] WHERE [area_code] IS NOT NULL OR [dialledid] IS NOT "
            "NULL");
    }

    TempDir dir;
    std::string rec;
};

// Ten-digit numbers of the plan: an area code that does not begin with 0 or 1, a local number
// that does not begin with 0.
constexpr const char* kPlanNumbers =
    "FROM [calls] WHERE length([callerid]) = 10 AND [callerid] GLOB '[2-9]*' AND "
    "substr([callerid], 4, 1) <> '0'";

// Takes the index through three plans: the default, one with a local length of 10, and the default
// country again. The number of calls must stay the same throughout, while the divided numbers
// vanish and come back.
TEST_F(DialingPlanToolTest, AreaCodesUnderTheDefaultPlanAndNoneUnderTheUnitedKingdom) {
    const ToolResult shown = Sonnexctl({"dialing-plan"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "country: United States\ndial-out prefix: (none)\nlocal length: 7\n"
              "direction hint: used\n");

    ToolResult indexed = Index(false);
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    const long long calls = Count("SELECT count(*) FROM [calls]");
    const long long planNumbers = Count(std::string("SELECT count(*) ") + kPlanNumbers);
    // Without numbers of this shape the next check would find no mismatch and prove nothing.
    ASSERT_GT(planNumbers, 0);
    // Counts the mismatches: 2125550123 must have area code 212. ifnull turns a missing area code
    // into an empty text, which differs from 212 and is counted; a plain comparison with NULL
    // would let the row slip through.
    EXPECT_EQ(Count(std::string("SELECT count(*) ") + kPlanNumbers +
                    " AND ifnull([area_code], '') <> substr([callerid], 1, 3)"),
              0);
    const long long split = Split();

    // The country is given in lower case and comes back in its listed spelling.
    const ToolResult british = Sonnexctl({"dialing-plan", "--country", "united kingdom"});
    ASSERT_EQ(british.status, 0) << british.err;
    EXPECT_EQ(british.out,
              "country: United Kingdom\ndial-out prefix: (none)\nlocal length: 10\n"
              "direction hint: used\n");
    indexed = Index(true);
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_EQ(Count("SELECT count(*) FROM [calls]"), calls);
    // With a local length of 10 a ten-digit number is local as a whole, so nothing is left to
    // divide.
    EXPECT_EQ(Split(), 0);

    // The dial-out prefixes are set along with the country, and the divided calls must still come
    // to the same number as before.
    ASSERT_EQ(Sonnexctl({"dialing-plan", "--country", "United States", "--prefix", "9,8"}).status,
              0);
    ASSERT_EQ(Index(true).status, 0);
    EXPECT_EQ(Split(), split);
    EXPECT_EQ(Count("SELECT count(*) FROM [calls]"), calls);
}

// A rebuild that cannot empty the index must not end as a success: its calls would keep the
// old plan's columns while the tool said they were derived again.
TEST_F(DialingPlanToolTest, ARebuildThatCannotEmptyTheIndexFails) {
    // The first run creates the database that is damaged below.
    ASSERT_EQ(Index(false).status, 0);
    const std::string path = dir.File("root") + "/Quillmoor/Sonnex/Configuration/Data/CallsData.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A view by a table's name: dropping the table fails, and so does creating it again.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE [extensions]; CREATE VIEW [extensions] AS SELECT 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the rebuild, so that this connection cannot be the reason why it fails.
    sqlite3_close(db);

    const ToolResult rebuilt = Index(true);
    // Status 1 is a failure at work; a refused command line ends with 2, as the next test checks.
    EXPECT_EQ(rebuilt.status, 1);
    EXPECT_NE(rebuilt.err.find("the scan did not complete"), std::string::npos) << rebuilt.err;
}

// Covers an unknown country, a prefix list that ends in a comma, a prefix with a dash, a negative
// and a non-numeric length, and an option without its value.
TEST_F(DialingPlanToolTest, EntriesThePageWouldRefuseAreRefused) {
    const std::vector<std::vector<std::string>> refused = {
        {"dialing-plan", "--country", "Narnia"}, {"dialing-plan", "--prefix", "9,"},
        {"dialing-plan", "--prefix", "9-8"},     {"dialing-plan", "--local-length", "-7"},
        {"dialing-plan", "--local-length", "x"}, {"dialing-plan", "--country"},
    };
    for (const auto& args : refused)
        EXPECT_EQ(Sonnexctl(args).status, 2) << args.back();

    // A range is accepted as the local length here, and 5-8 is shown as 7.
    const ToolResult custom = Sonnexctl(
        {"dialing-plan", "--country", "(custom)", "--local-length", "5-8", "--prefix", "0"});
    ASSERT_EQ(custom.status, 0) << custom.err;
    EXPECT_EQ(custom.out,
              "country: (custom)\ndial-out prefix: 0\nlocal length: 7\ndirection hint: used\n");
    // An empty prefix clears the stored one. Country and length are not given again and must come
    // back from what the run before saved.
    EXPECT_EQ(Sonnexctl({"dialing-plan", "--prefix", ""}).out,
              "country: (custom)\ndial-out prefix: (none)\nlocal length: 7\n"
              "direction hint: used\n");
}

}  // namespace
