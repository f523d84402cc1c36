/*
 * Checks the text log: the form of an entry, escaping of outside text, the move to an "-old" file
 * at a size limit, and the queues that feed a log pane. Most tests drive a CQmLogger of their own
 * and read its file back from a TempDir. The last one uses the shared CQmAppLogs object, so it has
 * to empty the queue and detach the pane itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "tests/support/TempDir.h"

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger.SetFolder(dir.path() + "/");
        logger.SetName("SNX_Test");
    }
    TempDir dir;
    CQmLogger logger;
};

TEST_F(LoggerTest, EntryIsTimestampThenMessageWithNothingAdded) {
    logger.Log("App - %s %d\n", "hello", 42);
    logger.Log("no line end");
    logger.Log(" continues\n");
    const std::string text = ReadWholeFile(dir.File("SNX_Test.txt"));
    // Each call to Log gets its own timestamp, even when the entry before it did not end its line,
    // so the second and third entries share one line with a stamp in the middle.
    const std::string stamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} : )";
    const std::string pattern =
        "^" + stamp + "App - hello 42\n" + stamp + "no line end" + stamp + " continues\n$";
    // The pattern is anchored at both ends, so a line end added by the logger would break the
    // match.
    EXPECT_TRUE(std::regex_search(text, std::regex(pattern))) << text;
}

TEST_F(LoggerTest, OutsideTextCannotEndAnEntryOrForgeAnother) {
    std::vector<std::string> lines;
    logger.SetLineCallback([&](const std::string& line) { lines.push_back(line); });
    // Holds a line feed, a carriage return and an escape character. These arrive through an
    // argument and must be written as visible text, while the line feed in the format string stays
    // a real one.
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
    // The callback must get the escaped text as well, since it passes the line on to other
    // readers.
    EXPECT_EQ(lines[0].find('\r'), std::string::npos);
}

TEST_F(LoggerTest, RotatesRightAfterTheEntryThatCrossesTheDefaultLimit) {
    const std::string current = dir.File("SNX_Test.txt");
    const std::string old = dir.File("SNX_Test-old.txt");
    WriteWholeFile(old, "an earlier old file\n");
    // Just below 20 MiB: the next entry crosses the limit.
    WriteWholeFile(current, std::string(CQmLogger::kDefaultSizeLimit - 10, 'x'));

    // This entry takes 42 bytes, 26 for the timestamp and 16 for the text, so the file goes from
    // 10 bytes below the limit to 32 above it. The size is checked after writing: the entry ends
    // up in the moved file, and the current name stays missing until the next entry.
    logger.Log("Test - crossing\n");
    EXPECT_FALSE(std::filesystem::exists(current));
    ASSERT_TRUE(std::filesystem::exists(old));
    EXPECT_GT(std::filesystem::file_size(old), CQmLogger::kDefaultSizeLimit);
    EXPECT_NE(ReadWholeFile(old).find("Test - crossing\n"), std::string::npos);

    logger.Log("Test - after\n");
    const std::string fresh = ReadWholeFile(current);
    EXPECT_NE(fresh.find("Test - after\n"), std::string::npos);
    EXPECT_LT(fresh.size(), 100u);
}

TEST_F(LoggerTest, FileExactlyAtTheLimitIsNotRotated) {
    logger.SetSizeLimit(64);
    std::string entry;
    logger.SetLineCallback([&](const std::string& line) { entry = line; });
    // The timestamp takes 26 bytes: 10 for the date, 1 blank, 12 for the time and 3 for the
    // separator. With 37 letters and the line end that makes 64, and reaching the limit is not yet
    // crossing it.
    logger.Log("%s\n", std::string(64 - 26 - 1, 'a').c_str());  // exactly 64 bytes
    EXPECT_EQ(std::filesystem::file_size(dir.File("SNX_Test.txt")), 64u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("SNX_Test-old.txt")));
    logger.Log("b\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("SNX_Test.txt")));
    // The callback gets the message without its timestamp.
    EXPECT_EQ(entry, "b\n");
}

TEST_F(LoggerTest, FileMovedByAnotherWriterIsLeftToItAndTheNextEntryGoesToTheNewFile) {
    // Two writers of one file, as the program and a second process are: each keeps its own
    // file open between entries.
    CQmLogger other;
    other.SetFolder(dir.path() + "/");
    other.SetName("SNX_Test");
    logger.SetSizeLimit(100);
    other.SetSizeLimit(100);

    logger.Log("Mine - before\n");
    // The first entry has 40 bytes and this one 115, so the file reaches 155 and is moved. The two
    // later entries come to 39 and 40 bytes, 79 together, so they cause no second move.
    other.Log("Other - %s\n", std::string(80, 'o').c_str());  // crosses the limit: moved
    ASSERT_FALSE(std::filesystem::exists(dir.File("SNX_Test.txt")));
    // This logger wrote to the file before it was moved. It has to notice that the name no longer
    // leads to that file, or the entry would land in the "-old" one.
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
    // The folder may be named before it exists, because nothing is opened there until the next
    // entry.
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

TEST_F(LoggerTest, DisabledLoggerWritesNothingAndCallsNoCallback) {
    int calls = 0;
    logger.SetLineCallback([&](const std::string&) { ++calls; });
    logger.SetEnabled(false);
    logger.Log("App - hidden\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("SNX_Test.txt")));
    EXPECT_EQ(calls, 0);
}

// The callback follows a successful write, so an entry that never reached the file is not
// announced either.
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
    // Given without a closing slash, unlike in the fixture above; the file must still land inside
    // the folder.
    logs.SecurityLogger().SetFolder(dir.path());
    std::string line;
    // The queue belongs to the shared object, so lines left by earlier tests are taken out before
    // sizes are checked.
    while (logs.SecurityQueue().TryPop(line)) {
    }

    LogSecurity("Security - before pane %d\n", 1);
    EXPECT_EQ(logs.SecurityQueue().size(), 0u);

    int securityPosts = 0;
    logs.AttachPane([] {}, [&] { ++securityPosts; });
    // Nothing is taken from the queue meanwhile, and 130 lines reach just past the third post.
    // Posting for every line would give 130.
    for (int i = 0; i < 130; ++i)
        LogSecurity("Security - line %d\n", i);
    // Posted at counts 1, 65 and 129.
    EXPECT_EQ(securityPosts, 3);
    // Queued lines carry the timestamp, unlike the text given to a logger's line callback.
    ASSERT_TRUE(logs.SecurityQueue().TryPop(line));
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} : Security - line 0\n)")))
        << line;
    // The attached callback refers to the local counter, so the pane must be detached before this
    // test returns.
    logs.DetachPane();
    while (logs.SecurityQueue().TryPop(line)) {
    }

    const std::string file = ReadWholeFile(dir.File("SNX_Sec.txt"));
    EXPECT_NE(file.find("Security - before pane 1\n"), std::string::npos);
    EXPECT_NE(file.find("Security - line 129\n"), std::string::npos);
}

}  // namespace
