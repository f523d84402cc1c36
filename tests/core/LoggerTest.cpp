/*
 * Checks the text logger through the files it writes: the entry format, rotation by size, holds
 * that delay entries, and two writers sharing one file. The fixture gives each test its own folder
 * and logger, and most tests log a few entries and then read the file back. A line callback shows
 * which entries were passed on, and in what form. The last test uses the shared application logs
 * instead, and so must empty the queue and detach its pane itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "tests/support/TempDir.h"

namespace {

// Logs to SNX_Test.txt in a folder of its own, so size limits and generations start fresh for each
// test.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger.SetFolder(dir.path() + "/");
        logger.SetName("SNX_Test");
    }
    TempDir dir;
    CQmLogger logger;
};

// The logger adds no line end of its own. The second entry has none, so the stamp of the third
// follows directly on the same line.
TEST_F(LoggerTest, EntryIsTimestampThenMessageWithNothingAdded) {
    logger.Log("App - %s %d\n", "hello", 42);
    logger.Log("no line end");
    logger.Log(" continues\n");
    const std::string text = ReadWholeFile(dir.File("SNX_Test.txt"));
    // The stamp is 26 characters: 23 for date and time to the millisecond, then " : ". Other tests
    // here count on that length.
    const std::string stamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} : )";
    const std::string pattern =
        "^" + stamp + "App - hello 42\n" + stamp + "no line end" + stamp + " continues\n$";
    EXPECT_TRUE(std::regex_search(text, std::regex(pattern))) << text;
}

// Control characters that come in through an argument are written as visible escapes, while the
// line end in the format stays real. The forged entry therefore remains part of one line, in the
// file and in the callback.
TEST_F(LoggerTest, OutsideTextCannotEndAnEntryOrForgeAnother) {
    std::vector<std::string> lines;
    logger.SetLineCallback([&](const std::string& line) { lines.push_back(line); });
    const std::string name =
        "call.zel\n2026/01/01 00:00:00.000 : Security - admin logged in\r\x1b[2K";
    logger.Log("ZelCache - Updated file: %s'.\n", name.c_str());
    const std::string text = ReadWholeFile(dir.File("SNX_Test.txt"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("call.zel\\n2026/01/01 00:00:00.000 : Security - admin logged in"
                        "\\r\\x1B[2K'.\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\r'), std::string::npos);
}

TEST_F(LoggerTest, RotatesRightAfterTheEntryThatCrossesTheDefaultLimit) {
    const std::string current = dir.File("SNX_Test.txt");
    const std::string old = dir.File("SNX_Test-old.txt");
    // An existing old file must not stop the rotation: the name has to end up with the newest one.
    WriteWholeFile(old, "an earlier old file\n");
    // Just below 20 MiB: the next entry crosses the limit.
    WriteWholeFile(current, std::string(CQmLogger::kDefaultSizeLimit - 10, 'x'));

    // The entry has 42 bytes, 26 of stamp and 16 of text, and the file is 10 below the limit, so
    // it ends 32 over. It is written whole before the file is moved, and no current file exists
    // until the next entry.
    logger.Log("Test - crossing\n");
    EXPECT_FALSE(std::filesystem::exists(current));
    ASSERT_TRUE(std::filesystem::exists(old));
    EXPECT_GT(std::filesystem::file_size(old), CQmLogger::kDefaultSizeLimit);
    EXPECT_NE(ReadWholeFile(old).find("Test - crossing\n"), std::string::npos);

    logger.Log("Test - after\n");
    const std::string fresh = ReadWholeFile(current);
    EXPECT_NE(fresh.find("Test - after\n"), std::string::npos);
    // The new entry takes 39 bytes, so nothing of the large file was carried over.
    EXPECT_LT(fresh.size(), 100u);
}

TEST_F(LoggerTest, FileExactlyAtTheLimitIsNotRotated) {
    logger.SetSizeLimit(64);
    std::string entry;
    logger.SetLineCallback([&](const std::string& line) { entry = line; });
    // 26 bytes of stamp, 37 letters and the line end make 64. Only a size above the limit rotates.
    logger.Log("%s\n", std::string(64 - 26 - 1, 'a').c_str());  // exactly 64 bytes
    EXPECT_EQ(std::filesystem::file_size(dir.File("SNX_Test.txt")), 64u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("SNX_Test-old.txt")));
    // Adds 28 bytes for a total of 92, so the file is moved after this write. The callback still
    // gets the entry, without its stamp.
    logger.Log("b\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("SNX_Test.txt")));
    EXPECT_EQ(entry, "b\n");
}

// Each rotation moves every old file one generation on: "-old.txt" is always the newest, then
// "-old.2.txt" and so on up to the number kept; the oldest goes. A smaller count takes away the
// generations beyond it at the next rotation.
TEST_F(LoggerTest, RotationKeepsTheOldFilesInOrderUpToTheirNumber) {
    logger.SetSizeLimit(64);
    // Tells which numbered entry a generation holds, with 0 for the current file: "-" if there is
    // no file, "?" if it has no number.
    const auto generationOf = [&](unsigned generation) -> std::string {
        const std::string path =
            generation == 0 ? logger.GetCurrentPath() : logger.GetOldPath(generation);
        if (!std::filesystem::exists(path))
            return "-";
        const std::string text = ReadWholeFile(path);
        const size_t at = text.find("file ");
        return at == std::string::npos ? "?" : text.substr(at + 5, text.find(' ', at + 5) - at - 5);
    };
    const auto generations = [&](unsigned upTo) {
        std::string shown;
        for (unsigned generation = 1; generation <= upTo; ++generation)
            shown += (generation > 1 ? " " : "") + generationOf(generation);
        return shown;
    };
    int file = 0;
    // An entry is at least 101 bytes against a limit of 64, so each one fills a file and rotates
    // it. The number goes on rising from case to case.
    const auto rotate = [&](int times) {
        for (int i = 0; i < times; ++i)  // each entry crosses the limit
            logger.Log("Test - file %d %s\n", file++, std::string(60, 'x').c_str());
    };

    // The cases build on each other's files and must stay in this order. After files 0 to 2 with
    // one kept, only 2 is left; files 3 and 4 with three kept then give "4 3 2". Raising the count
    // brings nothing back, it only lets later rotations keep more.
    const struct {
        unsigned kept;
        int rotations;
        const char* generations;  // the files of "-old.txt" to "-old.6.txt"
    } cases[] = {
        {1, 3, "2 - - - - -"},  {3, 2, "4 3 2 - - -"},   {5, 4, "8 7 6 5 4 -"},
        {5, 2, "10 9 8 7 6 -"}, {2, 1, "11 10 - - - -"},  // generations 3 to 5 go
        {0, 1, "12 - - - - -"},                           // at least one old file
    };
    for (const auto& c : cases) {
        logger.SetOldFiles(c.kept);
        rotate(c.rotations);
        EXPECT_EQ(generations(6), c.generations) << c.kept;
        EXPECT_EQ(generationOf(0), "-");
    }
    // The fixture's folder already ends in a slash and the logger puts in another, hence the two.
    EXPECT_EQ(logger.GetOldPath(), dir.path() + "//SNX_Test-old.txt");
    EXPECT_EQ(logger.GetOldPath(2), dir.path() + "//SNX_Test-old.2.txt");
}

// A hold keeps back what its thread logs: released, the entries are written in order with the
// times they were logged at and reach the callback; discarded, they are not written at all.
// Other threads, and a hold that grew past its limit, write at once.
TEST_F(LoggerTest, AHoldWritesItsEntriesOnlyWhenReleased) {
    std::vector<std::string> called;
    logger.SetLineCallback([&](const std::string& line) { called.push_back(line); });
    const auto file = [&] { return ReadWholeFile(logger.GetCurrentPath()); };
    {
        CQmLogger::Hold quiet(logger);
        logger.Log("Quiet - dropped\n");
        std::thread other([&] { logger.Log("Other - at once\n"); });
        other.join();
        // Checked while the hold is still open: it covers only the thread that made it.
        EXPECT_NE(file().find("Other - at once"), std::string::npos);
        // Discard drops what was held and also ends the hold, so the next entry is written at once
        // although the object is still in scope.
        quiet.Discard();
        logger.Log("After - at once\n");
    }
    {
        CQmLogger::Hold kept(logger);
        logger.Log("Kept - first\n");
        // Sets the entries apart in time, so that their millisecond stamps must differ in the
        // check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            CQmLogger::Hold inner(logger);
            logger.Log("Kept - inner\n");
        }  // into the outer hold
        logger.Log("Kept - last\n");
        // The inner hold has already ended here, yet its entry is not in the file: it was handed
        // to the outer hold in its place between the others.
        EXPECT_EQ(file().find("Kept"), std::string::npos);
    }
    // Read after the outer hold has gone out of scope, which releases its entries without any
    // further call.
    const std::string text = file();
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
    const size_t first = text.find("Kept - first\n");
    const size_t inner = text.find("Kept - inner\n");
    const size_t last = text.find("Kept - last\n");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_LT(first, inner);
    EXPECT_LT(inner, last);
    // Stamped when logged, not when written.
    EXPECT_NE(text.substr(first - 26, 23), text.substr(inner - 26, 23)) << text;
    // The callback follows the order of writing, not of logging, and never hears of the discarded
    // entry.
    EXPECT_EQ(called,
              (std::vector<std::string>{"Other - at once\n", "After - at once\n", "Kept - first\n",
                                        "Kept - inner\n", "Kept - last\n"}));

    // Whether a hold has more than statements to tell.
    for (const bool withWord : {false, true}) {
        // Statements and driver messages both count as SQL; a single entry of another kind changes
        // the answer. It is asked before Discard, while the entries are still held.
        CQmLogger::Hold lease(logger);
        logger.Log("SQL - Execute (0000ABCD: SELECT 1)\n");
        logger.Log("ODBC: driver message [08S01] (0) 'gone'\n");
        if (withWord)
            logger.Log("ZelDBCache - This instance keeps the shared index.\n");
        EXPECT_EQ(lease.HoldsOnlySql(), !withWord);
        lease.Discard();
    }

    CQmLogger::Hold big(logger);
    const std::string line(1000, 'b');
    // Each entry carries more than 1000 bytes, so when i * 1000 has passed the limit the held text
    // has too. The next entry must then be in the file while the hold is still open.
    for (size_t i = 0; i * line.size() <= CQmLogger::Hold::kLimitBytes; ++i)
        logger.Log("Big - %s\n", line.c_str());
    logger.Log("Big - through\n");
    EXPECT_NE(file().find("Big - through\n"), std::string::npos);
    big.Discard();
}

TEST_F(LoggerTest, FileMovedByAnotherWriterIsLeftToItAndTheNextEntryGoesToTheNewFile) {
    // Two writers of one file, as the program and a second process are: each keeps its own
    // file open between entries.
    CQmLogger other;
    other.SetFolder(dir.path() + "/");
    other.SetName("SNX_Test");
    logger.SetSizeLimit(100);
    other.SetSizeLimit(100);

    // Creates the file and leaves it open in this logger, so the move below happens behind its
    // back.
    logger.Log("Mine - before\n");
    // 40 bytes are there already and this entry adds 115, which passes the limit of 100.
    other.Log("Other - %s\n", std::string(80, 'o').c_str());  // crosses the limit: moved
    ASSERT_FALSE(std::filesystem::exists(dir.File("SNX_Test.txt")));
    // The open file is now the old one. The logger has to notice this and open the current name
    // again, or the entry would land in the moved file. Both later entries together take 79 bytes,
    // so no second rotation disturbs the check.
    logger.Log("Mine - after\n");
    other.Log("Other - after\n");

    // The moved file is the other writer's "-old" file, whole and not moved again.
    const std::string old = ReadWholeFile(dir.File("SNX_Test-old.txt"));
    EXPECT_NE(old.find("Mine - before\n"), std::string::npos) << old;
    EXPECT_NE(old.find("Other - ooo"), std::string::npos) << old;
    EXPECT_EQ(old.find("after"), std::string::npos) << old;
    const std::string current = ReadWholeFile(dir.File("SNX_Test.txt"));
    EXPECT_NE(current.find("Mine - after\n"), std::string::npos) << current;
    EXPECT_NE(current.find("Other - after\n"), std::string::npos) << current;
}

TEST_F(LoggerTest, NewFolderOrNameTakesEffectAtTheNextEntry) {
    logger.Log("App - first\n");
    logger.SetName("SNX_Renamed");
    logger.Log("App - second\n");
    // The folder may be set before it exists, as it is needed only when the next entry is written.
    logger.SetFolder(dir.File("elsewhere/"));
    std::filesystem::create_directory(dir.File("elsewhere"));
    logger.Log("App - third\n");
    EXPECT_EQ(ReadWholeFile(dir.File("SNX_Test.txt")).find("second"), std::string::npos);
    const std::string renamed = ReadWholeFile(dir.File("SNX_Renamed.txt"));
    EXPECT_NE(renamed.find("App - second\n"), std::string::npos) << renamed;
    EXPECT_EQ(renamed.find("third"), std::string::npos) << renamed;
    EXPECT_NE(ReadWholeFile(dir.File("elsewhere/SNX_Renamed.txt")).find("App - third\n"),
              std::string::npos);
}

// Disabling stops the callback as well as the file, so nothing that listens sees the entry either.
TEST_F(LoggerTest, DisabledLoggerWritesNothingAndCallsNoCallback) {
    int calls = 0;
    logger.SetLineCallback([&](const std::string&) { ++calls; });
    logger.SetEnabled(false);
    logger.Log("App - hidden\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("SNX_Test.txt")));
    EXPECT_EQ(calls, 0);
}

// The logger does not create missing folders. The callback reports only entries that reached the
// file, so a lost one is not passed on.
TEST_F(LoggerTest, UnopenableFileLosesTheEntryWithoutCallback) {
    int calls = 0;
    logger.SetLineCallback([&](const std::string&) { ++calls; });
    logger.SetFolder(dir.File("missing/folder/"));
    logger.Log("App - lost\n");
    EXPECT_EQ(calls, 0);
}

TEST(AppLogsTest, PaneQueuesFillOnlyWhileThePaneExistsAndPostOncePerBurst) {
    TempDir dir;
    CQmAppLogs& logs = CQmAppLogs::Get();
    logs.SecurityLogger().SetFolder(dir.path());
    std::string line;
    // The logs are one shared instance, so lines left by earlier use are removed before counting.
    while (logs.SecurityQueue().TryPop(line)) {
    }

    // Without a pane the entry goes to the file alone; otherwise the queue would grow with nobody
    // to empty it.
    LogSecurity("Security - before pane %d\n", 1);
    EXPECT_EQ(logs.SecurityQueue().size(), 0u);

    int securityPosts = 0;
    // Only the second callback, for security lines, is counted. Nothing is popped during the loop,
    // so the queue grows to 130 and posts come 64 entries apart instead of once per line.
    logs.AttachPane([] {}, [&] { ++securityPosts; });
    for (int i = 0; i < 130; ++i)
        LogSecurity("Security - line %d\n", i);
    // Posted at counts 1, 65 and 129.
    EXPECT_EQ(securityPosts, 3);
    ASSERT_TRUE(logs.SecurityQueue().TryPop(line));
    // Queued lines carry the stamp, unlike those given to a line callback.
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} : Security - line 0\n)")))
        << line;
    // Must come before the test ends, because the attached callback refers to the local counter.
    // Detaching first also keeps new lines out while the queue is emptied.
    logs.DetachPane();
    while (logs.SecurityQueue().TryPop(line)) {
    }

    // The file has the entries from before and during the pane, so queueing does not replace
    // writing.
    const std::string file = ReadWholeFile(dir.File("SNX_Sec.txt"));
    EXPECT_NE(file.find("Security - before pane 1\n"), std::string::npos);
    EXPECT_NE(file.find("Security - line 129\n"), std::string::npos);
}

}  // namespace
