/*
 * Checks the text log kept inside a recording, from the call that adds an entry to the bytes on
 * disk. LogToFile puts the user's name in front, stores the entry and reports it to the main log,
 * the security log and a change callback; AddLogEntry stores the message with a time stamp alone.
 * The fixture fixes the user and the clock and collects the three reports in vectors, so that
 * tests can compare whole lines. LogOf reads the stored text back through a separate object.
 */
#include <zlib.h>

#include <ctime>

#include "ZelTestBase.h"
#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "recording/ZelFileLog.h"
#include "recording/ZelPayload.h"

namespace {

using namespace fixture;

const std::string kHeader = HeaderXml("time=\"1700000000\" format=\"7\"");
const std::string kAudio(80, '\xFF');

std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                int second) {
    // tm counts years from 1900 and months from 0, so March 2014 is 114 and 2. Starting from local
    // time makes the expected stamps hold in whatever time zone the test runs, and -1 leaves
    // summer time to mktime.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

class ZelFileLogTest : public ZelTest {
protected:
    void SetUp() override {
        ZelTest::SetUp();
        SetLoggedInUserName("anna");
        SetFileLogClock([] { return LocalTime(2014, 3, 2, 9, 5, 3); });
        MainLog()->SetLineCallback([this](const std::string& line) { mainLines.push_back(line); });
        CQmAppLogs::Get().SecurityLogger().SetFolder(dir.path());
        CQmAppLogs::Get().SecurityLogger().SetLineCallback(
            [this](const std::string& line) { securityLines.push_back(line); });
        SetFileLogChangedCallback([this](const std::string& path) { changed.push_back(path); });
    }
    void TearDown() override {
        // The security logger and the change callback hold lambdas that point at this fixture, so
        // they are emptied before it goes; the clock and the user name are reset so that no later
        // test inherits them.
        SetFileLogChangedCallback(nullptr);
        SetFileLogClock(nullptr);
        SetLoggedInUserName("");
        CQmAppLogs::Get().SecurityLogger().SetLineCallback(nullptr);
        ZelTest::TearDown();
    }

    // withLog is separate from the payload because an empty LOG1 chunk and no LOG1 chunk are
    // different cases.
    std::string Recording(const std::string& logPayload = "", bool withLog = false) {
        std::vector<std::string> chunks = {Chunk("HDR1", kHeader), Chunk("WAVE", kAudio)};
        if (withLog)
            chunks.push_back(Chunk("LOG1", logPayload));
        return Write(V6(chunks));
    }
    static std::string LogOf(const std::string& path) {
        ZelFile file;
        EXPECT_TRUE(file.Open(path));
        std::string text;
        EXPECT_TRUE(file.GetLog(text));
        return text;
    }

    std::vector<std::string> mainLines, securityLines, changed;
};

TEST_F(ZelFileLogTest, EntriesAreStampedWrappedAndSavedAtOnce) {
    const std::string path = Recording();
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        LogToFile(file, "Added bookmark '%s'.", "Greeting");
        SetFileLogClock([] { return LocalTime(2014, 12, 31, 23, 59, 58); });
        // The line break at the end is not doubled in the stored log, and the entry above, which
        // has none, gets one.
        LogToFile(file, "Modified comment\n");
        // Closed without saving: each entry is already in the file.
        file.Close(false);
    }
    EXPECT_EQ(LogOf(path),
              "2014/03/02 09:05:03 User 'anna': Added bookmark 'Greeting'.\n"
              "2014/12/31 23:59:58 User 'anna': Modified comment\n");
    ASSERT_EQ(securityLines.size(), 2u);
    EXPECT_EQ(securityLines[0],
              "Zel File - Added bookmark 'Greeting'., user: 'anna', file: '" + path + "'\n");
    EXPECT_NE(std::find(mainLines.begin(), mainLines.end(),
                        "Zel File - Logged: 'Added bookmark 'Greeting'.', to file: '" + path +
                            "', status: 0.\n"),
              mainLines.end());
    EXPECT_EQ(changed, (std::vector<std::string>{path, path}));
}

TEST_F(ZelFileLogTest, AClosedRecordingGetsOnlyTheErrorLine) {
    ZelFile file;
    LogToFile(file, "Audio playback");
    EXPECT_EQ(
        mainLines,
        (std::vector<std::string>{"Zel File - *** ERROR *** Can't open file for logging.\n"}));
    // An entry that was not stored must not be reported as if it had been.
    EXPECT_TRUE(securityLines.empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_FALSE(file.AddLogEntry("direct"));
}

TEST_F(ZelFileLogTest, ExistingLogsAreExtendedAndDamagedOnesLeftAlone) {
    auto payload = [](const std::string& text) {
        const auto compressed = zelpayload::Compress(text);
        return std::string(compressed.begin(), compressed.end());
    };
    // Past the limit, as a hostile file would have it: a few kilobytes that expand to 17 MiB.
    std::string bomb = U32(17u << 20);
    {
        std::string big(17u << 20, 'x');
        // compressBound gives room for the worst case; compress2 then sets size to the real
        // length, and substr cuts off the rest.
        uLongf size = compressBound(big.size());
        std::string stream(size, '\0');
        compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                  reinterpret_cast<const Bytef*>(big.data()), big.size(), 9);
        bomb += stream.substr(0, size);
    }
    // Leaves 10 bytes, while the stamped entry needs 35: 19 for the time, a space, 14 for the text
    // and a line break. So this log can be read but not extended.
    const std::string full(zelpayload::kMaxTextBytes - 10, 'f');
    const struct {
        const char* what;
        std::string payload;
        bool readable, added;
        std::string before;  // the log text before the new entry
        std::string reason;  // in the error line of a refusal
    } cases[] = {
        {"earlier entries", payload("2001/01/01 00:00:00 first\n"), true, true,
         "2001/01/01 00:00:00 first\n", ""},
        {"empty chunk", "", true, true, "", ""},
        {"too short", "\x05\x00\x00", false, false, "", "damaged"},
        {"not zlib", U32(20) + "certainly not zlib", false, false, "", "damaged"},
        {"expands past the limit", bomb, false, false, "",
         "the text would be 17825792 bytes, more than the 16 MiB allowed"},
        {"full", payload(full), true, false, full, "the file log is full"},
    };
    for (const auto& c : cases) {
        const std::string path = Recording(c.payload, true);
        const std::string bytes = ReadWholeFile(path);
        ZelFile file;
        ASSERT_TRUE(file.Open(path)) << c.what;
        // A refused read must empty the string, not leave what the caller had in it.
        std::string text = "stale";
        mainLines.clear();
        EXPECT_EQ(file.GetLog(text), c.readable) << c.what;
        EXPECT_EQ(text, c.before) << c.what;
        EXPECT_EQ(file.AddLogEntry("Audio playback"), c.added) << c.what;
        file.Close(false);
        if (!c.reason.empty()) {
            ASSERT_FALSE(mainLines.empty()) << c.what;
            EXPECT_NE(mainLines.back().find(c.reason), std::string::npos)
                << c.what << ": " << mainLines.back();
        }
        if (c.added) {
            EXPECT_EQ(LogOf(path), c.before + "2014/03/02 09:05:03 Audio playback\n") << c.what;
        } else {
            // A refusal leaves the file byte for byte as it was, so a damaged log is not replaced
            // by a new one.
            EXPECT_EQ(ReadWholeFile(path), bytes) << c.what;
        }
    }
}

}  // namespace
