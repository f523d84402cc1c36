/*
 * Runs the command-line tools as child processes on a generated tree of recordings and checks that
 * the index they build agrees with the recordings themselves. The fixture asks `info` about each
 * file and keeps the answers as the reference; the tests then index the tree, parse CSV listings
 * into sets of paths and compare them with a selection made over those answers. SONNEX_DATA_ROOT,
 * set before the first tool runs, ties the separate processes to one index in the test's own
 * folder. Where something must stay open while a listing runs, the tests fork the indexer
 * themselves or open the database through SQLite.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <sqlite3.h>

#include "ToolRunner.h"
#include "index/ZelFilterConfig.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What `info` told about one recording, gained without the index, so that a listing can be checked
// against it.
struct Call {
    std::string path;
    std::string callerId;  // without a direction marker
    int64_t time = 0;
    bool encrypted = false;
};

// A zelgen tree in its own data root, with what every recording holds.
class IndexListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tools inherit the environment, so this has to come before the first of them starts.
        // The last argument overwrites the value an earlier test left, which names that test's
        // folder.
        setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
        rec = dir.File("rec");
        ASSERT_EQ(
            Zelgen({"tree", rec, "--count", "60", "--seed", "3", "--pass", "k1", "--pass", "k2"})
                .status,
            0);
        for (const auto& entry : fs::recursive_directory_iterator(rec)) {
            if (!entry.is_regular_file())
                continue;
            // Both pass phrases are offered, so recordings under either one can be read. A failure
            // here is fatal, and the test body does not run with a partial reference list.
            const ToolResult info = Sonnexctl(
                {"info", entry.path().string(), "--pass", "k1", "--pass", "k2", "--json"});
            ASSERT_EQ(info.status, 0) << info.err;
            std::istringstream in(info.out);
            boost::property_tree::ptree json;
            boost::property_tree::read_json(in, json);
            Call call;
            call.path = entry.path().string();
            call.callerId = json.get<std::string>("header.caller_id", "");
            // Only one leading marker goes: "<2125551234" becomes "2125551234". The caller-id mask
            // test relies on the first character being part of the number.
            if (!call.callerId.empty() && (call.callerId[0] == '<' || call.callerId[0] == '>'))
                call.callerId.erase(0, 1);
            call.time = json.get<int64_t>("header.time", 0);
            call.encrypted = json.get<bool>("encrypted");
            calls.push_back(call);
        }
    }

    // The full paths a listing printed (last CSV column), header dropped. Fields may hold
    // quoted commas, quotes and line breaks.
    static std::set<std::string> Paths(const ToolResult& list) {
        // A set, so comparisons ignore the order of the rows, and a path printed twice counts
        // once.
        std::set<std::string> paths;
        std::string field;
        bool quoted = false;
        bool header = true;
        const std::string& text = list.out;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (quoted) {
                // A doubled quote stands for one quote and has to be tested before the closing
                // quote: "a""b" in the listing gives a"b.
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                // Dropping the field at each unquoted comma leaves just the last column when the
                // row ends: `7,"a,b",/x/c.zel` leaves /x/c.zel.
                field.clear();
            } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                // Only an unquoted CR LF ends a row. Text after the last one is not taken, and
                // empty output gives an empty set.
                if (!header)
                    paths.insert(field);
                header = false;
                field.clear();
                ++i;
            } else {
                field += c;
            }
        }
        return paths;
    }
    // Gives the selected recordings in the same form as Paths, so the two sets compare directly.
    std::set<std::string> Expected(const std::function<bool(const Call&)>& keep) const {
        std::set<std::string> paths;
        for (const Call& call : calls)
            if (keep(call))
                paths.insert(call.path);
        return paths;
    }

    TempDir dir;
    std::string rec;
    std::vector<Call> calls;
};

TEST_F(IndexListTest, IndexTakesEveryReadableRecordingAndFiltersPickExactlyTheirCalls) {
    // Without the pass phrases the encrypted recordings cannot be read and stay out.
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec}).status, 0);
    EXPECT_EQ(Paths(Sonnexctl({"list", "--csv"})),
              Expected([](const Call& c) { return !c.encrypted; }));
    // Without an encrypted recording in the tree the check above would hold even if the pass
    // phrases made no difference.
    ASSERT_GT(Expected([](const Call& c) { return c.encrypted; }).size(), 0u);

    // A second run over the same folder has to add the recordings that the first one left out. The
    // phrases come in the opposite order to the one used in SetUp.
    const ToolResult indexed =
        Sonnexctl({"index", "--folder", rec, "--pass", "k2", "--pass", "k1"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    // No pass phrase in what the tool prints; the random temporary folder's name, which the
    // summary names, may hold any two letters.
    std::string printed = indexed.err;
    for (size_t at; (at = printed.find(dir.path())) != std::string::npos;)
        printed.erase(at, dir.path().size());
    EXPECT_EQ(printed.find("k1"), std::string::npos) << indexed.err;
    const ToolResult all = Sonnexctl({"list", "--csv"});
    // The cut is made before the line feed, so the carriage return stays in the expected text.
    EXPECT_EQ(all.out.substr(0, all.out.find('\n')),
              "call_id,date_time,direction,callerid,dialledid,area_code,terminal,duration,"
              "ring_duration,important,encrypted,silenced,bookmarks,has_score,score,comment,"
              "full_path\r");
    EXPECT_EQ(Paths(all), Expected([](const Call&) { return true; }));

    // One recorder folder and everything below it.
    const std::string folder = fs::path(calls.front().path).parent_path().parent_path().string();
    // The slash in the expected prefix keeps out a sibling folder whose name merely starts with
    // the same letters.
    EXPECT_EQ(Paths(Sonnexctl({"list", "--csv", "--folder", folder})),
              Expected([&](const Call& c) { return c.path.rfind(folder + "/", 0) == 0; }));

    // A time frame given in seconds.
    std::vector<int64_t> times;
    for (const Call& c : calls)
        times.push_back(c.time);
    std::sort(times.begin(), times.end());
    // Both limits are times of real recordings, so the listing must include either end. With 60
    // calls they are the entries at 15 and 30 of the sorted times.
    const int64_t from = times[times.size() / 4], to = times[times.size() / 2];
    EXPECT_EQ(Paths(Sonnexctl(
                  {"list", "--csv", "--from", std::to_string(from), "--to", std::to_string(to)})),
              Expected([&](const Call& c) { return c.time >= from && c.time <= to; }));

    // A saved filter with a caller-id mask.
    ZelFilterConfig config;
    config.callerIdMask = "5*";
    ASSERT_TRUE(config.Save(dir.File("filter.xml")));
    const auto fives = Expected([](const Call& c) { return c.callerId.rfind('5', 0) == 0; });
    // An empty selection would also match a listing that printed nothing.
    ASSERT_FALSE(fives.empty());
    EXPECT_EQ(Paths(Sonnexctl({"list", "--csv", "--filter", dir.File("filter.xml")})), fives);

    // Paging: two halves make the whole, in call-time order.
    const ToolResult first = Sonnexctl({"list", "--csv", "--limit", "30"});
    const ToolResult second = Sonnexctl({"list", "--csv", "--limit", "30", "--offset", "30"});
    std::set<std::string> both = Paths(first);
    const auto rest = Paths(second);
    both.insert(rest.begin(), rest.end());
    // Two pages of 30 can reach all 60 paths only if they share none, so an overlap or a gap at
    // the offset shows here.
    EXPECT_EQ(both, Expected([](const Call&) { return true; }));

    WriteWholeFile(dir.File("bad.xml"), "<ZelFilter><Version>0</Version></ZelFilter>");
    // A filter of version 0, a filter file that does not exist and an unknown sort key must each
    // end with status 1 and a message.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"list", "--filter", dir.File("bad.xml")},
                                               {"list", "--filter", dir.File("missing.xml")},
                                               {"list", "--sort", "password"}}) {
        const ToolResult r = Sonnexctl(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(IndexListTest, WatchModeFollowsNewFilesAndEndsCleanlyOnTerm) {
    // Forked here and not through RunTool, which waits for the program to end and stops it after
    // ten seconds.
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(SONNEXCTL_PATH, SONNEXCTL_PATH, "index", "--watch", "--folder", rec.c_str(), "--pass",
              "k1", "--pass", "k2", nullptr);
        // Reached only if execl fails. _exit leaves without running the exit handlers the child
        // inherited from the test program.
        _exit(127);
    }
    // A listing that fails counts as zero, so polling can begin before the indexer has made its
    // database.
    auto count = [] {
        const ToolResult list = Sonnexctl({"list", "--csv"});
        return list.status == 0 ? Paths(list).size() : 0u;
    };
    size_t seen = 0;
    // Up to 200 pauses of 50 ms, ten seconds besides the listings' own time, ending early once
    // every recording is listed.
    for (int i = 0; i < 200 && (seen = count()) < calls.size(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(seen, calls.size());

    // Copied only after the first scan is seen to be complete, so it is the watching that must
    // find it. The same content under another name counts as one more recording.
    fs::copy_file(calls.front().path, fs::path(calls.front().path).parent_path() / "copy.zel");
    for (int i = 0; i < 200 && (seen = count()) <= calls.size(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(seen, calls.size() + 1);

    // One indexer per database: a second one is told who keeps it and ends.
    const ToolResult second = Sonnexctl({"index", "--folder", rec});
    EXPECT_EQ(second.status, 1);
    // The watcher must still be running here. execl keeps the process id, so the value fork
    // returned is the one the message has to name.
    EXPECT_NE(second.err.find(": the index is kept by another indexer (process " +
                              std::to_string(pid) + ", sonnexctl)"),
              std::string::npos)
        << second.err;

    kill(pid, SIGTERM);
    int status = 0;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    // The indexer must handle SIGTERM and exit by itself; dying from the signal would make
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A reader beside a writer's open transaction (a first scan holds one for minutes) reads what
// was committed before it, without waiting for the writer.
TEST_F(IndexListTest, ListingsReadBesideAWritersOpenTransaction) {
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec, "--pass", "k1", "--pass", "k2"}).status, 0);
    const std::set<std::string> before = Paths(Sonnexctl({"list", "--csv"}));
    ASSERT_EQ(before.size(), calls.size());

    std::string database;
    for (const auto& entry : fs::recursive_directory_iterator(dir.File("root")))
        if (entry.path().filename() == "CallsData.db")
            database = entry.path().string();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the delete stays uncommitted. A listing
    // that saw it would come back empty instead of equal to `before`.
    ASSERT_EQ(
        sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM calls;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The transaction ends only after this call returns, so a listing that kept waiting for the
    // writer would run into RunTool's time limit.
    const ToolResult during = Sonnexctl({"list", "--csv"});
    EXPECT_EQ(during.status, 0) << during.err;
    EXPECT_EQ(Paths(during), before);
    sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// Scans killed at any moment leave a sound database: integrity holds, no call is listed twice,
// and the next whole scan lists every call once.
TEST_F(IndexListTest, KilledScansLeaveASoundIndex) {
    std::string database;
    // Returns whether the database is sound and describes the answers in `problem`. The path is
    // searched for on each call until it is found, then kept for the later rounds.
    auto integrity = [&](std::string& problem) {
        if (database.empty())
            for (const auto& entry : fs::recursive_directory_iterator(dir.File("root")))
                if (entry.path().filename() == "CallsData.db")
                    database = entry.path().string();
        if (database.empty())
            return true;  // killed before the database was made
        sqlite3* db = nullptr;
        if (sqlite3_open(database.c_str(), &db) != SQLITE_OK)
            return false;
        std::vector<std::string> answers;
        // The second query counts surplus rows: five rows with four different folder and file
        // pairs give 1, and a sound table gives 0.
        for (const char* sql :
             {"PRAGMA integrity_check;",
              "SELECT count(*) - count(DISTINCT folder_id || '/' || file_name) FROM calls;"}) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            if (!statement && std::string(sqlite3_errmsg(db)).find("no such table") == 0) {
                answers.push_back("0");  // killed before the table was made
                continue;
            }
            const bool row = statement && sqlite3_step(statement) == SQLITE_ROW;
            // The text belongs to the statement, so it is copied into `answers` before the
            // finalize below.
            answers.push_back(row ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                                  : "no answer");
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        problem = answers[0] + ", doubled " + answers[1];
        return answers[0] == "ok" && answers[1] == "0";
    };
    // The counter hides the function of the same name, which is why the call below is written
    // ::kill. Nothing is cleared between rounds: each scan starts from what the killed one left.
    for (int kill = 0; kill < 25; ++kill) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(SONNEXCTL_PATH, SONNEXCTL_PATH, "index", "--folder", rec.c_str(), "--pass", "k1",
                  "--pass", "k2", nullptr);
            _exit(127);
        }
        // The delay grows by 13 ms a round, from 20 ms to 319 ms in round 23, then wraps to 32 ms
        // in round 24, so the kills land at different points of the scan.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + kill * 13 % 300));
        ::kill(pid, SIGKILL);
        // Waits until the process is really gone, and its file locks with it, before the database
        // is opened.
        waitpid(pid, nullptr, 0);
        std::string problem;
        ASSERT_TRUE(integrity(problem)) << "after kill " << kill << ": " << problem;
    }
    // Must succeed although the last indexer was killed: whatever it left behind may not keep the
    // next one out.
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec, "--pass", "k1", "--pass", "k2"}).status, 0);
    EXPECT_EQ(Paths(Sonnexctl({"list", "--csv"})), Expected([](const Call&) { return true; }));
    std::string problem;
    EXPECT_TRUE(integrity(problem)) << problem;
}

}  // namespace
