// Several instances on one index on a PostgreSQL server: one scans, the others follow, and the
// lease passes on when its holder dies.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "db/SqlTransaction.h"
#include "index/CallsTables.h"
#include "index/ZelDBCache.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScorePages.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Tries the lease every second, so that a takeover shows within the test's patience.
const ZelDBCache::Options kQuickLease{false, 30, 1};

class SharedIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(SqlDialect::Engine::kPostgreSQL);
        MainLog()->SetFolder(dir.path());
        location = test_databases::NewDatabase(SqlDialect::Engine::kPostgreSQL, {});
        rec = dir.File("rec");
        fs::create_directories(rec);
        for (const char* name : {"a.zel", "b.zel", "c.zel"})
            WriteRecording(rec + "/" + name);
    }

    // A failure shows what this instance logged: the waits alone do not say why.
    void TearDown() override {
        if (HasFailure())
            std::cerr << "The log of this instance:\n"
                      << ReadWholeFile(MainLog()->GetCurrentPath()) << "\n";
    }

    // A reader of the index of its own, as a reviewer's list is.
    std::string One(const std::string& sql) {
        ZelCallsDatabase reader;
        if (!reader.Open(location))
            return "<no connection>";
        const auto values = QueryColumn(reader.GetConnection(), sql);
        return values.empty() ? "<none>" : values.front();
    }
    bool WaitForOne(const std::string& sql, const std::string& value,
                    std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (One(sql) == value)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool Logged(const std::string& text) {
        return ReadWholeFile(MainLog()->GetCurrentPath()).find(text) != std::string::npos;
    }

    TempDir dir;
    DatabaseLocation location;
    std::string rec;
};

// An indexer in a process of its own: this program again, running the helper case below.
class IndexerProcess {
public:
    IndexerProcess(const DatabaseLocation& location, const std::string& folder) {
        const std::string self = fs::read_symlink("/proc/self/exe");
        const std::string job = location.database + "|" + folder;
        m_pid = fork();
        if (m_pid == 0) {
            setenv(kJobVariable, job.c_str(), 1);
            execl(self.c_str(), self.c_str(), "--gtest_filter=SharedIndexerProcess.Indexes",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~IndexerProcess() { Kill(); }
    IndexerProcess(const IndexerProcess&) = delete;
    IndexerProcess& operator=(const IndexerProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Dies as a process does, with no chance to let go of anything.
    void Kill() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    static constexpr const char* kJobVariable = "SONNEX_TEST_INDEXER_JOB";

private:
    pid_t m_pid = -1;
};

// The indexer of IndexerProcess: keeps the index of the job's database and folder until it is
// killed. Run only by IndexerProcess, never on its own.
TEST(SharedIndexerProcess, Indexes) {
    const char* job = std::getenv(IndexerProcess::kJobVariable);
    if (!job)
        GTEST_SKIP() << "run by SharedIndexTest only";
    const std::string text = job;
    DatabaseLocation location;
    ASSERT_TRUE(test_databases::ServerLocation(location));
    location.database = text.substr(0, text.find('|'));
    TempDir dir;
    MainLog()->SetFolder(dir.path());
    ZelDBCache cache;
    cache.SetWatchFolders({text.substr(text.find('|') + 1)});
    cache.SetOptionsReader([] { return kQuickLease; });
    ASSERT_TRUE(cache.Connect(location));
    cache.Start();
    cache.RequestScan();
    for (;;)
        pause();
}

TEST_F(SharedIndexTest, OnlyTheLeaseHolderScansAndAnotherTakesOverWhenItDies) {
    IndexerProcess first(location, rec);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForOne("SELECT count(*) FROM [calls]", "3"));

    ZelDBCache second;
    std::mutex lock;
    std::vector<int> codes;
    second.SetNotifier([&](int code) {
        std::lock_guard hold(lock);
        codes.push_back(code);
    });
    second.SetWatchFolders({rec});
    second.SetOptionsReader([] { return kQuickLease; });
    ASSERT_TRUE(second.Connect(location));
    second.Start();
    second.RequestScan();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(second.GetScanCounts().found, 0u);
    EXPECT_TRUE(
        Logged("ZelDBCache - The shared index is kept by another indexer; following its "
               "changes.\n"));

    first.Kill();
    WriteRecording(rec + "/d.zel");
    // Taken over at the next try; the new holder's full scan finds the call added meanwhile and
    // leaves the others as they were.
    ASSERT_TRUE(WaitForOne("SELECT count(*) FROM [calls]", "4"));
    EXPECT_EQ(One("SELECT count(DISTINCT [file_name]) FROM [calls]"), "4");
    EXPECT_EQ(One("SELECT count(*) FROM [folders]"), "1");
    EXPECT_TRUE(Logged("ZelDBCache - This instance keeps the shared index.\n"));
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (second.GetScanCounts().indexed != 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(second.GetScanCounts().indexed, 1u);
    second.Stop();
}

// Reviewers' programs open the shared index all the time, while the indexer writes: an open of
// an index already made waits for no writer (the statements that make the tables lock them,
// and deadlocked with the indexer's writes).
TEST_F(SharedIndexTest, OpeningAMadeIndexWaitsForNoWriter) {
    ZelCallsDatabase writer;
    ASSERT_TRUE(writer.Open(location));
    auto statement = sqlrun::NewStatement(writer.GetConnection());
    ASSERT_TRUE(statement);
    SqlTransaction writing = SqlTransaction::Begin(*statement);
    ASSERT_TRUE(writing.Started());
    for (const char* sql :
         {"INSERT INTO [folders] ([path]) VALUES ('/written')",
          "INSERT INTO [extensions] ([name]) VALUES ('777')",
          "INSERT INTO [calls] ([folder_id],[file_name],[file_modified_date],[file_create_date],"
          "[last_seen],[read_status]) "
          "VALUES (1,'w.zel','2024-01-01 00:00:00','2024-01-01 00:00:00',"
          "'2024-01-01 00:00:00',0)",
          "INSERT INTO [score_cards] ([call_id],[title],[date_scored],[score],"
          "[score_pct]) VALUES (1,'t','2024-01-01 00:00:00',0,0)"})
        ASSERT_TRUE(sqlrun::Exec(*statement, sql)) << sql;

    // Watched on a plain connection: the fixture's reader opens the index as the program does.
    std::string completed;
    const ODBCClient::ConnectionPtr watcher =
        ODBCClient::DriverConnect(location.ServerConnectionString(), completed);
    ASSERT_TRUE(watcher);
    watcher->SetDialect(SqlDialect::PostgreSQL());
    std::atomic<bool> opened{false};
    std::thread reader([&] {
        ZelCallsDatabase database;
        opened = database.Open(location);
    });
    bool waited = false;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!opened && std::chrono::steady_clock::now() < end) {
        const std::vector<std::string> waiting =
            QueryColumn(watcher,
                        "SELECT count(*) FROM pg_stat_activity WHERE "
                        "datname=current_database() AND wait_event_type='Lock'");
        if (!waiting.empty() && waiting.front() != "0") {
            waited = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    writing.Rollback();
    reader.join();
    EXPECT_FALSE(waited) << "the open waited for the writer's locks";
    EXPECT_TRUE(opened);
}

TEST_F(SharedIndexTest, EditsOfOneReviewerReachTheOthersAtTheirNextLook) {
    ZelDBCache keeper;
    keeper.SetWatchFolders({rec});
    keeper.SetOptionsReader([] { return kQuickLease; });
    ASSERT_TRUE(keeper.Connect(location));
    ASSERT_TRUE(keeper.FullScan());

    ZelDBCache follower;
    std::mutex lock;
    std::vector<int> codes;
    follower.SetNotifier([&](int code) {
        std::lock_guard hold(lock);
        codes.push_back(code);
    });
    follower.SetWatchFolders({rec});
    follower.SetOptionsReader([] { return kQuickLease; });
    ASSERT_TRUE(follower.Connect(location));
    follower.Start();
    auto changes = [&] {
        std::lock_guard hold(lock);
        return std::count(codes.begin(), codes.end(), ZelDBCache::kCallsChanged);
    };
    std::this_thread::sleep_for(1500ms);  // it has looked once
    const auto before = changes();

    // A bookmark saved by the keeper's reviewer, a score by the follower's.
    const uint64_t a = keeper.GetCallID(rec + "/a.zel");
    ASSERT_NE(a, 0u);
    {
        auto use = keeper.UseConnection();
        ASSERT_TRUE(keeper.SetBookmarksFlag(a, true));
    }
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (changes() == before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(changes(), before);
    {
        auto use = follower.UseConnection();
        EXPECT_EQ(QueryColumn(follower.GetConnection(),
                              "SELECT [bookmarks]::int FROM [calls] WHERE [file_name]='a.zel'"),
                  std::vector<std::string>{"1"});
        ZelFile file;
        ASSERT_TRUE(file.Open(rec + "/b.zel"));
        auto page = MakeScorePage("Quality", 3, 1);
        ASSERT_TRUE(zelscore::PutScorePage(file, "Quality", page));
        ASSERT_TRUE(file.Save());
        file.Close(false);
        ASSERT_TRUE(follower.UpdateScore(follower.GetCallID(rec + "/b.zel"), *page));
    }
    auto use = keeper.UseConnection();
    EXPECT_EQ(QueryColumn(keeper.GetConnection(),
                          "SELECT c.[file_name]||' '||s.[title]||' '||s.[score_pct] FROM "
                          "[score_cards] s JOIN [calls] c ON c.[call_id]=s.[call_id]"),
              std::vector<std::string>{"b.zel Quality 75"});
    follower.Stop();
}

}  // namespace
