#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/QmLogger.h"
#include "email/EMail.h"
#include "email/ZelMail.h"
#include "recording/ZelFile.h"
#include "tests/email/MailStandIn.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static and come ahead of app. The first call builds the application and later calls return the
// same one, since a process may hold only one.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_email";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Asks sox for a sound file's encoding and returns the answer with its newline, as in "GSM\n". The
// quotes let the path hold spaces. Error output is merged in, so a failed comparison shows what
// sox complained about.
std::string SoxInfo(const std::string& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("sox --i -e '" + file + "' 2>&1").c_str(), "r"), pclose);
    char buffer[256] = {};
    // A pipe that could not be opened gives an empty string. The length read is passed on, so the
    // text needs no terminator.
    const size_t got = pipe ? fread(buffer, 1, sizeof buffer - 1, pipe.get()) : 0;
    return std::string(buffer, got);
}

// Files left in the temporary folder by the mail code.
size_t Leftovers(const std::string& folder) {
    size_t count = 0;
    // With position 0, rfind can match only at the start, so this tests for a prefix. Subfolders
    // are not entered.
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().rfind("snx", 0) == 0;
    return count;
}

class ZelMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        MainLog()->SetFolder(dir.path());
        fs::create_directories(dir.File("tmp"));
        // The last argument replaces a TMPDIR that is already set, so the mail code's temporary
        // files land where Leftovers looks.
        setenv("TMPDIR", dir.File("tmp").c_str(), 1);
    }
    // Runs while dir still exists, so no later test inherits a path into this test's folder. An
    // earlier value of TMPDIR is not put back.
    void TearDown() override { unsetenv("TMPDIR"); }

    std::string Recording(const std::string& name, const std::vector<Bookmark>& bookmarks = {}) {
        TestCall call;
        call.bookmarks = bookmarks;
        const std::string path = dir.File(name);
        WriteRecording(path, call);
        return path;
    }
    // A file standing for a recording of that many bytes (sent as it is, never opened).
    std::string Sized(const std::string& name, size_t bytes) {
        const std::string path = dir.File(name);
        WriteWholeFile(path, std::string(bytes, 'x'));
        return path;
    }

    TempDir dir;
};

TEST_F(ZelMailTest, EveryValueReachesTheMailProgramAsOneArgument) {
    MailStandIn mail(dir.File("mail"));
    EMail message;
    message.SetSubject("Call from \"O'Brien\" $(x) ; rm -rf ~");
    message.SetBody("Line 1\nLine 2 `date`");
    message.AddTo("team lead <lead@example.com>");
    // A recipient that looks like an option. It is absent from the expected arguments, while the
    // valid recipient beside it still gets the message.
    message.AddTo("--attach=/etc/passwd");
    message.AddCc("cc@example.com");
    message.AddBcc("audit@example.com");
    const std::string file = Sized("call.zel", 10);
    message.AddAttachment(file, "Shown name.zel");
    ASSERT_EQ(message.SendMail(), EMail::kHandedOver);

    const auto messages = mail.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The path after --attach is made up during the send, so element 10 is compared with itself,
    // and its name and content are checked below. Counting from 0, the subject pair stands at 5
    // and 6, the body pair at 7 and 8, and --attach at 9.
    EXPECT_EQ(messages[0].arguments,
              (std::vector<std::string>{
                  "--utf8", "--cc", "cc@example.com", "--bcc", "audit@example.com", "--subject",
                  "Call from \"O'Brien\" $(x) ; rm -rf ~", "--body", "Line 1\nLine 2 `date`",
                  "--attach", messages[0].arguments[10], "team lead <lead@example.com>"}));
    EXPECT_EQ(messages[0].names, std::vector<std::string>{"Shown name.zel"});
    EXPECT_EQ(ReadWholeFile(messages[0].files[0]), std::string(10, 'x'));
    EXPECT_EQ(Leftovers(dir.File("tmp")), 0u);
}

TEST_F(ZelMailTest, AMissingOrFailingMailProgramIsReportedAndCleansUp) {
    const std::string recording = Recording("a.zel");
    {
        MailStandIn failing(dir.File("failing"), 4);
        ZelMail mail;
        ZelFile file;
        ASSERT_TRUE(file.Open(recording));
        // The program's own exit status comes back unchanged, here 4.
        EXPECT_EQ(mail.SendSingle(file, ZelMail::Contents::kWav, {}), 4);
    }
    EMail::SetMailCommand(dir.File("no-such-program"));
    ZelMail mail;
    ZelFile file;
    ASSERT_TRUE(file.Open(recording));
    EXPECT_EQ(mail.SendSingle(file, ZelMail::Contents::kRecording, {}), EMail::kNoMailProgram);
    // The mail command is shared by the whole process, so the missing program must not stay set
    // for the tests that follow.
    EMail::SetMailCommand("xdg-email");
    EXPECT_EQ(Leftovers(dir.File("tmp")), 0u);
}

TEST_F(ZelMailTest, OneCallGoesAsRecordingWavOrBookmarksZippedOrNot) {
    MailStandIn mail(dir.File("mail"));
    const std::string path =
        Recording("Call 7.zel", {{"Greeting", 0, 1600}, {"Greeting", 4000, 9000}});
    // One way to send the same call, with the attachment names it should give. A zipped recording
    // or WAV takes the call's name, while zipped bookmarks go as Conversation.zip. Two bookmarks
    // of one name stay two attachments when not zipped.
    struct Case {
        ZelMail::Contents contents;
        bool zip;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {ZelMail::Contents::kRecording, false, {"Call 7.zel"}},
        {ZelMail::Contents::kRecording, true, {"Call 7.zip"}},
        {ZelMail::Contents::kWav, false, {"Call 7.wav"}},
        {ZelMail::Contents::kWav, true, {"Call 7.zip"}},
        {ZelMail::Contents::kBookmarks, false, {"Greeting.wav", "Greeting.wav"}},
        {ZelMail::Contents::kBookmarks, true, {"Conversation.zip"}},
    };
    for (const Case& c : cases) {
        ZelMail message(c.zip, c.zip ? "pw" : "");
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        // The bookmarks are read back from the recording and passed for each kind of contents,
        // though only the bookmark cases show them in the attachment names.
        std::vector<Bookmark> bookmarks;
        ASSERT_TRUE(file.GetBookmarks(bookmarks));
        EXPECT_EQ(message.SendSingle(file, c.contents, bookmarks), 0);
    }
    const auto messages = mail.Messages();
    // Has to stop the test on a mismatch, because the loop below uses the message index to read
    // cases.
    ASSERT_EQ(messages.size(), std::size(cases));
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].names, cases[i].names) << i;
    EXPECT_EQ(ReadWholeFile(messages[0].files[0]), ReadWholeFile(path));
    EXPECT_EQ(SoxInfo(messages[2].files[0]), "GSM\n");
    // The bookmarks' stretches: 1600 samples, and the second one cut at the call's end.
    EXPECT_EQ(fs::file_size(messages[4].files[0]), 48u + 5 * 65);
    // A 65-byte block of GSM in a WAV file holds 320 samples, so the first bookmark's 1600 samples
    // take 5 blocks. Uncut, 4000 to 9000 would be 5000 samples and take 16 blocks; 13 blocks hold
    // at most 4160.
    EXPECT_EQ(fs::file_size(messages[4].files[1]), 48u + 13 * 65);
    EXPECT_EQ(Leftovers(dir.File("tmp")), 0u);
}

TEST_F(ZelMailTest, SeveralCallsAreSplitByCountAndSize) {
    const unsigned kMB = ZelMail::kBytesPerMegabyte;
    // Limits and file sizes with the attachment names expected per message. A limit of 0 means no
    // limit.
    struct Case {
        const char* what;
        bool zip;
        unsigned maxCount;
        unsigned maxMegabytes;
        std::vector<size_t> sizes;
        std::vector<std::vector<std::string>> messages;
    };
    const std::vector<size_t> five(5, 1000);
    // Five calls at two a message go as 2, 2 and 1, but a zipped batch is one attachment and is
    // not split by count. In the size case 0.4 and 0.4 MB fit into 1 MB, another 0.3 would make
    // 1.1 and so opens a new message, and the 2 MB call still goes, alone.
    const Case cases[] = {
        {"count", false, 2, 0, five, {{"c0.zel", "c1.zel"}, {"c2.zel", "c3.zel"}, {"c4.zel"}}},
        {"count with zip", true, 2, 0, five, {{"Calls.zip"}}},
        {"size",
         false,
         0,
         1,
         {kMB * 4 / 10, kMB * 4 / 10, kMB * 3 / 10, kMB * 2},
         {{"c0.zel", "c1.zel"}, {"c2.zel"}, {"c3.zel"}}},
        {"no limits", false, 0, 0, {10, 10, 10}, {{"c0.zel", "c1.zel", "c2.zel"}}},
    };
    for (const Case& c : cases) {
        // A folder for each case keeps the messages of one case out of the next one's list.
        const std::string folder = dir.File(std::string("mail ") + c.what);
        MailStandIn mail(folder);
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            paths.push_back(Sized("c" + std::to_string(i) + ".zel", c.sizes[i]));
        ZelMail message(c.zip, "");
        message.SetLimits(c.maxCount, c.maxMegabytes);
        std::vector<std::string> progress;
        message.SetProgress([&progress](size_t done, size_t total) {
            progress.push_back(std::to_string(done) + "/" + std::to_string(total));
        });
        EXPECT_EQ(message.SendBatch(paths, ZelMail::Contents::kRecording), 0) << c.what;
        // Progress is reported once for each call, not for each message, and ends with the total,
        // as in "5/5".
        ASSERT_EQ(progress.size(), paths.size()) << c.what;
        EXPECT_EQ(progress.back(),
                  std::to_string(paths.size()) + "/" + std::to_string(paths.size()));
        std::vector<std::vector<std::string>> names;
        for (const auto& sent : mail.Messages())
            names.push_back(sent.names);
        EXPECT_EQ(names, c.messages) << c.what;
    }
}

TEST_F(ZelMailTest, WavBatchesCarryConvertedCallsAndAFailureStopsTheRun) {
    MailStandIn mail(dir.File("mail"));
    const std::vector<std::string> calls = {Recording("a.zel"), Recording("b.zel"),
                                            Recording("c.zel")};
    ZelMail message;
    message.SetLimits(2, 0);
    EXPECT_EQ(message.SendBatch(calls, ZelMail::Contents::kWav), 0);
    auto messages = mail.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].names, (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(messages[1].names, std::vector<std::string>{"c.wav"});
    EXPECT_EQ(SoxInfo(messages[1].files[0]), "GSM\n");

    // The fourth call cannot be read: the message of the first two has gone, the third call
    // is never sent.
    WriteWholeFile(dir.File("broken.zel"), "not a recording");
    ZelMail again;
    again.SetLimits(2, 0);
    EXPECT_EQ(again.SendBatch({calls[0], calls[1], calls[2], dir.File("broken.zel")},
                              ZelMail::Contents::kWav),
              ZelMail::kFailed);
    // Two messages from the first run and one from the second.
    EXPECT_EQ(mail.Messages().size(), 3u);
    EXPECT_EQ(Leftovers(dir.File("tmp")), 0u);
}

// A recording that vanishes before it is zipped fails the send, and the log line says whether
// the archive was to hold that recording or a batch of files. Nothing reaches the mail program.
TEST_F(ZelMailTest, AnArchiveThatCannotBeMadeFailsAndSaysWhatItWasMadeOf) {
    MailStandIn mail(dir.File("mail"));
    const std::string single = Recording("single.zel");
    const std::string batched = Recording("batched.zel");
    ZelFile file;
    // Opened before the file is removed, so the send gets past opening the recording and fails
    // only when the archive is made.
    ASSERT_TRUE(file.Open(single));
    fs::remove(single);
    fs::remove(batched);
    struct Case {
        const char* what;
        std::function<int(ZelMail&)> send;
        std::string line;
    };
    const Case cases[] = {
        {"one recording",
         [&](ZelMail& message) {
             return message.SendSingle(file, ZelMail::Contents::kRecording, {});
         },
         "Email - Error 'Error adding file to ZIP' while compressing zel file " + single + ".\n"},
        {"a batch",
         [&](ZelMail& message) {
             return message.SendBatch({batched}, ZelMail::Contents::kRecording);
         },
         "Email - Error 'Error adding file to ZIP' while compressing file Calls.zip.\n"},
    };
    // The log keeps growing over both cases, but their lines differ, so the first case's line
    // cannot satisfy the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelMail message(true, "pw");
        EXPECT_EQ(c.send(message), ZelMail::kFailed);
        EXPECT_NE(ReadWholeFile(MainLog()->GetCurrentPath()).find(c.line), std::string::npos)
            << c.line;
    }
    EXPECT_TRUE(mail.Messages().empty());
    EXPECT_EQ(Leftovers(dir.File("tmp")), 0u);
}

}  // namespace
