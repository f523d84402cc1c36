#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/QmLogger.h"
#include "index/ZelDBCache.h"
#include "recording/ZelFile.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabases.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each case runs on every engine the index can live in.
class IndexServiceTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        MainLog()->SetFolder(dir.path());
        rec = dir.File("rec");
        other = dir.File("other");
        fs::create_directories(rec + "/sub");
        fs::create_directories(other);
        for (const char* name : {"a.zel", "b.zel", "sub/c.zel"})
            WriteRecording(rec + "/" + name);
        WriteRecording(other + "/d.zel");
        cache.SetNotifier([this](int code) {
            const ZelDBCache::Status status = cache.ReadStatus();
            std::lock_guard lock(m_lock);
            m_codes.push_back(code);
            m_statuses.push_back(status);
            m_arrived.notify_all();
        });
        ASSERT_TRUE(
            cache.Connect(test_databases::NewDatabase(GetParam(), dir.File("CallsData.db"))));
    }
    void TearDown() override { cache.Stop(); }

    std::vector<std::string> Calls() {
        auto lock = cache.UseConnection();
        return QueryColumn(cache.GetConnection(),
                           "SELECT f.[path]||'/'||c.[file_name] FROM [calls] c JOIN [folders] f "
                           "ON f.[folder_id]=c.[folder_id] ORDER BY 1");
    }
    std::string One(const std::string& sql) {
        auto lock = cache.UseConnection();
        const auto values = QueryColumn(cache.GetConnection(), sql);
        return values.empty() ? "<none>" : values.front();
    }
    // Waits for a notice code after the given number of codes already seen.
    bool WaitFor(int code, size_t after = 0, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, limit, [&] {
            return std::find(m_codes.begin() + static_cast<long>(std::min(after, m_codes.size())),
                             m_codes.end(), code) != m_codes.end();
        });
    }
    size_t CodeCount() {
        std::lock_guard lock(m_lock);
        return m_codes.size();
    }
    // The codes seen after the first `after`, progress notices left out.
    std::vector<int> Codes(size_t after = 0) {
        std::lock_guard lock(m_lock);
        std::vector<int> codes;
        for (size_t i = after; i < m_codes.size(); ++i)
            if (m_codes[i] != ZelDBCache::kProgress)
                codes.push_back(m_codes[i]);
        return codes;
    }
    // The notices after the first `after`, progress notices too, each with the status as it
    // was read when the notice came.
    std::vector<std::pair<int, ZelDBCache::Status>> Notices(size_t after) {
        std::lock_guard lock(m_lock);
        std::vector<std::pair<int, ZelDBCache::Status>> notices;
        for (size_t i = after; i < m_codes.size(); ++i)
            notices.emplace_back(m_codes[i], m_statuses[i]);
        return notices;
    }
    bool Logged(const std::string& text) {
        return ReadWholeFile(MainLog()->GetCurrentPath()).find(text) != std::string::npos;
    }

    TempDir dir;
    std::string rec;
    std::string other;
    ZelDBCache cache;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<int> m_codes;
    std::vector<ZelDBCache::Status> m_statuses;
};

TEST_P(IndexServiceTest, FullScanIndexesEveryReadableRecordingAndSkipsTheRest) {
    WriteWholeFile(rec + "/broken.zel", "not a recording");
    cache.SetWatchFolders({rec + "/", rec});
    EXPECT_EQ(cache.GetWatchFolders(), std::vector<std::string>{rec});
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{rec + "/a.zel", rec + "/b.zel", rec + "/sub/c.zel"}));
    EXPECT_EQ(Codes(), (std::vector<int>{10, 9, 11, 12}));

    // The unreadable file keeps its scanner row without a call: nothing of that folder is
    // deleted in this scan, even a vanished recording.
    fs::remove(rec + "/b.zel");
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(Calls().size(), 3u);
    EXPECT_EQ(One("SELECT count(*) FROM [scanner] WHERE [call_id] IS NULL"), "1");
    fs::remove(rec + "/broken.zel");
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(Calls(), (std::vector<std::string>{rec + "/a.zel", rec + "/sub/c.zel"}));
}

// The indexes a server keeps are its own business: only SQLite's are made after the rows.
using SQLiteIndexServiceTest = IndexServiceTest;

// A first scan of many recordings makes the indexes of [calls] once, after its rows: they are
// there afterwards as they were before, and one that cannot be made again leaves no rows
// without it.
TEST_P(SQLiteIndexServiceTest, AFirstScanOfManyRecordingsKeepsTheIndexesOfTheCalls) {
    const char* const kIndexes =
        "SELECT group_concat([sql],';') FROM (SELECT [sql] FROM [sqlite_master] WHERE "
        "[type]='index' AND [tbl_name]='calls' ORDER BY [name])";
    const std::string many = dir.File("many");
    fs::create_directories(many);
    for (int i = 0; i < 2100; ++i)
        fs::copy_file(rec + "/a.zel", many + "/" + std::to_string(10000 + i) + ".zel");
    cache.SetWatchFolders({many});

    struct Case {
        const char* extraIndex;  // made by hand before the scan
        bool scans;
        const char* calls;
    };
    const Case cases[] = {
        {nullptr, true, "2100"},
        {"CREATE INDEX [idx_by_hand] on [calls] ([callerid],[file_name])", true, "2100"},
        // An index whose making fails once rows are there: the rows go with it.
        {"CREATE INDEX [idx_failing] on [calls] (json([file_name]))", false, "0"},
    };
    for (const Case& c : cases) {
        {
            auto lock = cache.UseConnection();
            QueryColumn(cache.GetConnection(), "DELETE FROM [calls]");
            QueryColumn(cache.GetConnection(), "DROP INDEX IF EXISTS [idx_by_hand]");
            QueryColumn(cache.GetConnection(), "DROP INDEX IF EXISTS [idx_failing]");
            if (c.extraIndex)
                QueryColumn(cache.GetConnection(), c.extraIndex);
        }
        const std::string before = One(kIndexes);
        EXPECT_EQ(cache.FullScan(), c.scans) << before;
        EXPECT_EQ(One("SELECT count(*) FROM [calls]"), c.calls) << before;
        EXPECT_EQ(One(kIndexes), before);
        EXPECT_EQ(One("PRAGMA integrity_check"), "ok") << before;
    }
    EXPECT_TRUE(Logged("The indexes of the calls could not be made again."));
}

TEST_P(IndexServiceTest, FolderListChangesGatherAtOnceAndDeleteAtTheNextFullScan) {
    cache.SetWatchFolders({rec});
    cache.SetOptionsReader([] { return ZelDBCache::Options{false, 30}; });
    cache.Start();
    cache.RequestScan();
    ASSERT_TRUE(WaitFor(12));

    size_t seen = CodeCount();
    cache.SetWatchFolders({rec, other});
    ASSERT_TRUE(WaitFor(7, seen));
    EXPECT_EQ(Codes(seen), (std::vector<int>{10, 11, 12, 7}));
    // Gathered, but not yet indexed.
    EXPECT_EQ(One("SELECT count(*) FROM [scanner]"), "1");
    EXPECT_EQ(Calls().size(), 3u);

    seen = CodeCount();
    cache.RequestScan();
    ASSERT_TRUE(WaitFor(12, seen));
    EXPECT_EQ(Calls().size(), 4u);

    // Leaving the list removes nothing until the next full scan.
    seen = CodeCount();
    cache.SetWatchFolders({rec});
    ASSERT_TRUE(WaitFor(7, seen));
    EXPECT_EQ(Calls().size(), 4u);
    seen = CodeCount();
    cache.RequestScan();
    ASSERT_TRUE(WaitFor(12, seen));
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{rec + "/a.zel", rec + "/b.zel", rec + "/sub/c.zel"}));
    EXPECT_EQ(One("SELECT count(*) FROM [folders] WHERE [path]='" + other + "'"), "0");

    // Back in the list, the folder gets a new row and its calls refer to it.
    seen = CodeCount();
    cache.SetWatchFolders({rec, other});
    ASSERT_TRUE(WaitFor(7, seen));
    seen = CodeCount();
    cache.RequestScan();
    ASSERT_TRUE(WaitFor(12, seen));
    EXPECT_EQ(Calls().size(), 4u);
}

TEST_P(IndexServiceTest, RenamedFileIsReindexedAfterTheChangeSettles) {
    cache.SetWatchFolders({rec});
    cache.SetOptionsReader([] { return ZelDBCache::Options{false, 30}; });
    cache.Start();
    cache.RequestScan();
    ASSERT_TRUE(WaitFor(12));
    const std::string before = One("SELECT [call_id] FROM [calls] WHERE [file_name]='c.zel'");

    const size_t seen = CodeCount();
    const auto renamed = std::chrono::steady_clock::now();
    fs::rename(rec + "/sub/c.zel", rec + "/sub/renamed.zel");
    ASSERT_TRUE(WaitFor(3, seen));
    EXPECT_GE(std::chrono::steady_clock::now() - renamed, 900ms);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{rec + "/a.zel", rec + "/b.zel", rec + "/sub/renamed.zel"}));
    EXPECT_NE(One("SELECT [call_id] FROM [calls] WHERE [file_name]='renamed.zel'"), before);
    EXPECT_TRUE(Logged("ZelDBCache - Change detected in folder '" + rec + "/sub'. Scanning...\n"));
}

TEST_P(IndexServiceTest, PollingPicksUpEditsInPlaceOnlyWhenEnabled) {
    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    {
        auto lock = cache.UseConnection();
        QueryColumn(cache.GetConnection(),
                    "UPDATE [calls] SET [file_modified_date]='2001-01-01 00:00:00'");
    }
    ZelFile file;
    ASSERT_TRUE(file.Open(rec + "/a.zel"));
    file.SetComment("edited in place");
    ASSERT_TRUE(file.Save());
    file.Close(false);

    // Without polling nothing notices: a content change is not a name change.
    cache.SetOptionsReader([] { return ZelDBCache::Options{false, 1}; });
    cache.Start();
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(Logged("ZelDBCache - Watch folders list polling.\n"));
    EXPECT_EQ(One("SELECT [comment] FROM [calls] WHERE [file_name]='a.zel'"), "");

    cache.SetOptionsReader([] { return ZelDBCache::Options{true, 1}; });
    const size_t seen = CodeCount();
    cache.Wake();
    ASSERT_TRUE(WaitFor(3, seen));
    EXPECT_TRUE(Logged("ZelDBCache - Watch folders list polling.\n"));
    EXPECT_TRUE(Logged("ZelDBCache - Watch folders polling complete, duration: "));
    EXPECT_EQ(One("SELECT [comment] FROM [calls] WHERE [file_name]='a.zel'"), "edited in place");
}

// Each poll counts what it reads itself: a recording that cannot be read is read again at every
// poll, and every poll tells the same count, ending with a notice of its end that says how many
// calls it wrote. Calls are changed only by calls written or removed, not by a recording that
// could not be read.
TEST_P(IndexServiceTest, EachPollCountsItsOwnRecordingsAndTellsWhenItEnds) {
    WriteWholeFile(rec + "/broken.zel", "not a recording");
    WriteRecording(rec + "/sub/d.zel");
    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    EXPECT_EQ(cache.ReadStatus().indexed, 4u);

    const struct {
        const char* added;    // a new recording before the poll
        const char* removed;  // a recording gone before the poll
        uint32_t read;
        uint32_t indexed;
        bool callsChanged;
    } polls[] = {
        {nullptr, nullptr, 1, 0, false},    {nullptr, nullptr, 1, 0, false},
        {"new.zel", nullptr, 2, 1, true},   {nullptr, nullptr, 1, 0, false},
        {nullptr, "sub/c.zel", 1, 0, true}, {nullptr, nullptr, 1, 0, false},
    };
    for (const auto& poll : polls) {
        if (poll.added)
            WriteRecording(rec + "/" + poll.added);
        if (poll.removed)
            fs::remove(rec + "/" + poll.removed);
        std::this_thread::sleep_for(3 * 1ms * ZelDBCache::kProgressIntervalMs);
        const size_t seen = CodeCount();
        ASSERT_TRUE(cache.PollFolders());
        const auto notices = Notices(seen);
        ASSERT_FALSE(notices.empty());
        for (const auto& [code, status] : notices) {
            if (code == ZelDBCache::kProgress) {
                EXPECT_LE(status.counter, poll.read) << status.text;
            }
        }
        EXPECT_EQ(notices.front().first, ZelDBCache::kProgress);
        EXPECT_EQ(notices.front().second.counter, 1u);
        const auto end = std::find_if(notices.begin(), notices.end(), [](const auto& notice) {
            return notice.first == ZelDBCache::kScanEnd;
        });
        ASSERT_NE(end, notices.end());
        EXPECT_EQ(end->second.counter, poll.read);
        EXPECT_EQ(end->second.indexed, poll.indexed);
        const std::vector<int> codes = Codes(seen);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), ZelDBCache::kCallsChanged),
                  poll.callsChanged ? 1 : 0);
    }

    fs::remove(rec + "/broken.zel");
    ASSERT_TRUE(cache.FullScan());
    const size_t seen = CodeCount();
    ASSERT_TRUE(cache.PollFolders());
    EXPECT_TRUE(Notices(seen).empty());
}

// A poll that changes nothing leaves only its two lines in the log; the statements of a folder
// whose look changed calls are all written, in order.
TEST_P(IndexServiceTest, AQuietPollWritesNoStatementsToTheLog) {
    cache.SetWatchFolders({rec});
    ASSERT_TRUE(cache.FullScan());
    const struct {
        const char* name;
        std::function<void()> change;  // before the poll
        bool sql;
        int problems = 0;  // lines telling of a recording that cannot be read
    } polls[] = {
        {"nothing changed", [] {}, false},
        {"a new call", [&] { WriteRecording(rec + "/sub/new.zel"); }, true},
        {"nothing changed again", [] {}, false},
        {"a call gone", [&] { fs::remove(rec + "/a.zel"); }, true},
        // Read again at every poll, but told only when first seen.
        {"an unreadable recording", [&] { WriteWholeFile(rec + "/broken.zel", "not one"); }, false,
         1},
        {"the unreadable recording again", [] {}, false},
    };
    for (const auto& poll : polls) {
        poll.change();
        const std::string path = MainLog()->GetCurrentPath();
        const size_t before = fs::exists(path) ? fs::file_size(path) : 0;
        ASSERT_TRUE(cache.PollFolders()) << poll.name;
        const std::string logged = ReadWholeFile(path).substr(before);
        std::istringstream lines(logged);
        std::vector<std::string> sql;
        for (std::string line; std::getline(lines, line);)
            if (IsSqlLogLine(line))
                sql.push_back(line);
        EXPECT_EQ(!sql.empty(), poll.sql) << poll.name << "\n" << logged;
        EXPECT_NE(logged.find("ZelDBCache - Watch folders list polling.\n"), std::string::npos);
        EXPECT_NE(logged.find("ZelDBCache - Watch folders polling complete"), std::string::npos);
        size_t problems = 0;
        for (size_t at = logged.find("Could not read '"); at != std::string::npos;
             at = logged.find("Could not read '", at + 1))
            ++problems;
        EXPECT_EQ(problems, static_cast<size_t>(poll.problems)) << poll.name << "\n" << logged;
        if (!poll.sql)
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2 + poll.problems) << logged;
        else
            EXPECT_NE(logged.find("Change detected in folder '"), std::string::npos) << logged;
    }
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{rec + "/b.zel", rec + "/sub/c.zel", rec + "/sub/new.zel"}));
}

TEST_P(IndexServiceTest, StopDuringAScanEndsPromptly) {
    const std::string many = dir.File("many");
    fs::create_directories(many);
    WriteRecording(many + "/0.zel");
    const int count = 6000;
    for (int i = 1; i < count; ++i)
        fs::copy_file(many + "/0.zel", many + "/" + std::to_string(i) + ".zel");
    cache.SetWatchFolders({many});
    cache.SetOptionsReader([] { return ZelDBCache::Options{false, 30}; });
    cache.Start();
    cache.RequestScan();
    // Stop in the middle of inserting calls.
    for (int i = 0;
         i < 10000 && cache.ReadStatus().text.find("Inserting call") == std::string::npos; ++i)
        std::this_thread::sleep_for(1ms);
    const auto asked = std::chrono::steady_clock::now();
    cache.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_LT(std::stoi(One("SELECT count(*) FROM [calls]")), count);
}

// Recordings that cannot be read are listed by why, with the watched folder that is not there;
// each pass replaces the list, and a file is logged when it is first seen and when it changes,
// not at every poll.
TEST_P(IndexServiceTest, WhatCouldNotBeReadIsListedByWhyAndLoggedOnceUntilItChanges) {
    using Kind = ReadProblems::Kind;
    const std::string broken = rec + "/broken.zel";
    const std::string secret = rec + "/sub/secret.zel";
    const std::string cut = rec + "/cut.zel";
    const std::string gone = dir.File("gone");
    WriteWholeFile(broken, "not a recording");
    TestCall encrypted;
    encrypted.passPhrase = "known to the recorder only";
    WriteRecording(secret, encrypted);
    WriteRecording(cut);
    fs::resize_file(cut, 40);      // a copy that stopped inside the call header
    std::atomic<size_t> told = 0;  // on the service's thread
    cache.SetProblemsNotifier([&] { ++told; });
    cache.SetWatchFolders({rec, gone});

    using Listed = std::vector<std::pair<std::string, Kind>>;
    auto listed = [&] {
        Listed found;
        for (const auto& problem : cache.GetReadProblems().problems)
            found.emplace_back(problem.path, problem.kind);
        return found;
    };
    // Lines of the log naming a path, whatever logged them.
    auto linesNaming = [&](const std::string& path) {
        const std::string log = ReadWholeFile(MainLog()->GetCurrentPath());
        size_t lines = 0;
        for (size_t at = log.find("'" + path + "'"); at != std::string::npos;
             at = log.find("'" + path + "'", at + 1))
            ++lines;
        for (size_t at = log.find(" " + path + "."); at != std::string::npos;
             at = log.find(" " + path + ".", at + 1))
            ++lines;
        return lines;
    };

    // Polls of the service's thread ended: the log says so.
    auto polls = [&] {
        const std::string log = ReadWholeFile(MainLog()->GetCurrentPath());
        size_t count = 0;
        const std::string line = "ZelDBCache - Watch folders polling complete";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    };
    auto waitForPolls = [&](size_t more) {
        const size_t until = polls() + more;
        for (int i = 0; i < 1000 && polls() < until; ++i)
            std::this_thread::sleep_for(10ms);
        return polls() >= until;
    };

    EXPECT_FALSE(cache.FullScan());  // the missing folder's files could not be gathered
    const Listed expected = {{gone, Kind::kMissingFolder},
                             {broken, Kind::kDamaged},
                             {cut, Kind::kDamaged},
                             {secret, Kind::kEncrypted}};
    EXPECT_EQ(listed(), expected);
    const ReadProblems::Snapshot first = cache.GetReadProblems();
    EXPECT_EQ(first.Count(Kind::kDamaged), 2u);
    EXPECT_EQ(first.Count(Kind::kEncrypted), 1u);
    EXPECT_EQ(first.Count(Kind::kMissingFolder), 1u);
    EXPECT_EQ(first.Count(Kind::kUnreadable), 0u);
    EXPECT_EQ(first.Total(), 4u);
    EXPECT_EQ(first.problems[1].reason, "LoadChunkInfo - not a zel v6 file");
    EXPECT_EQ(told, 1u);
    EXPECT_TRUE(Logged("ZelDBCache - ### WARNING ### Could not read '" + secret +
                       "': encrypted without a pass phrase (Decryption error).\n"));
    const size_t goneLines = linesNaming(gone);

    // Two polls later the list is the same, nothing was told, and each was logged once.
    cache.SetOptionsReader([] { return ZelDBCache::Options{true, 1}; });
    cache.Start();
    ASSERT_TRUE(waitForPolls(2));
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(told, 1u);
    for (const std::string& path : {broken, secret, cut})
        EXPECT_EQ(linesNaming(path), 1u) << path;
    EXPECT_EQ(linesNaming(gone), goneLines);

    // A damaged file written again is news; a mended one and a folder made leave the list.
    WriteWholeFile(broken, "still not a recording, written later");
    fs::last_write_time(broken, fs::last_write_time(broken) + 2s);
    fs::remove(cut);
    WriteRecording(cut);
    fs::create_directories(gone);
    ASSERT_TRUE(waitForPolls(2));
    EXPECT_EQ(linesNaming(broken), 2u);
    EXPECT_EQ(listed(), (Listed{{broken, Kind::kDamaged}, {secret, Kind::kEncrypted}}));
    EXPECT_GT(told, 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexServiceTest, SONNEX_TEST_ENGINES);
INSTANTIATE_TEST_SUITE_P(Engines, SQLiteIndexServiceTest,
                         ::testing::Values(SqlDialect::Engine::kSQLite),
                         [](const ::testing::TestParamInfo<SqlDialect::Engine>& engineInfo) {
                             return test_databases::EngineName(engineInfo.param);
                         });

TEST(IndexServiceStartTest, UnopenableDatabaseEndsTheServiceWithItsError) {
    TempDir dir;
    MainLog()->SetFolder(dir.path());
    WriteWholeFile(dir.File("file"), "");
    ZelDBCache cache;
    std::vector<int> codes;
    // No lock is needed, because the service is not started and FullScan reports from this thread.
    cache.SetNotifier([&](int code) { codes.push_back(code); });
    setenv("SONNEX_DATA_ROOT", dir.File("file").c_str(), 1);  // no folder can be made below it
    // Without a Connect before it, FullScan has to open the database itself and so meets the
    // failure.
    EXPECT_FALSE(cache.FullScan());
    EXPECT_EQ(cache.GetFatalError(), "unrecoverable error: cannot create database");
    EXPECT_EQ(codes, std::vector<int>{ZelDBCache::kServiceFailed});
    // The line ends, so the next one starts a line of its own.
    EXPECT_NE(ReadWholeFile(MainLog()->GetCurrentPath())
                  .find("ZelDBCache - *** ERRROR *** Could ,not open database.\n"),
              std::string::npos);
}

}  // namespace
