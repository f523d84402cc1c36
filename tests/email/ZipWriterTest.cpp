/*
 * Writes archives with ZipWriter and lets unzip and 7z judge them, so that the result is checked
 * by programs that share no code with the writer. The fixture provides a large and a small file;
 * MakeArchive packs both, with or without a password, in the order the writer needs: Open, Add,
 * Close. Shell runs the tools and hands back exit status and output. The last test also covers
 * calls that must fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "email/ZipWriter.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command; its exit status and what it printed.
int Shell(const std::string& command, std::string* out = nullptr) {
    // The tools never wait for an answer from the terminal.
    const std::string line = "exec </dev/null; " + command + " 2>&1";
    // The pointer closes the pipe if appending the output throws. On the normal way it is released
    // at the end, because the exit status is to be had from pclose alone and a stream may be
    // closed just once.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
    char buffer[4096];
    size_t got = 0;
    std::string text;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        text.append(buffer, got);
    if (out)
        *out = text;
    // A command that did not end by itself, for instance one stopped by a signal, gives -1, which
    // matches none of the expected statuses.
    const int status = pclose(pipe.release());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes;
        // A fixed pattern that repeats every 251 bytes: 0, 138, 25 and so on. It needs no random
        // numbers, packs well and is much longer than the other file.
        for (size_t i = 0; i < 300000; ++i)
            bytes += static_cast<char>((i * 7919) % 251);
        WriteWholeFile(dir.File("call.zel"), bytes);
        WriteWholeFile(dir.File("notes.txt"), "short text\n");
    }
    // The two kinds get different file names, so a test may make both. Add returns nothing to
    // check; it reports failure by an exception, which would end the test.
    std::string MakeArchive(const std::string& password) {
        const std::string archive = dir.File(password.empty() ? "plain.zip" : "locked.zip");
        ZipWriter zip(password);
        EXPECT_TRUE(zip.Open(archive));
        zip.Add(dir.File("call.zel"), "Anruf Müller.zel");
        zip.Add(dir.File("notes.txt"), "notes.txt");
        EXPECT_TRUE(zip.Close());
        return archive;
    }

    TempDir dir;
};

TEST_F(ZipWriterTest, APasswordArchiveOpensInOutsideToolsOnlyWithThePassword) {
    // The space and the "!" in the password make quotes necessary in the commands below.
    const std::string archive = MakeArchive("s3cret pass!");
    EXPECT_EQ(Shell("unzip -P 's3cret pass!' -t " + archive), 0);
    EXPECT_EQ(Shell("7z t '-ps3cret pass!' " + archive), 0);
    // Testing must also fail with a wrong password; success with the right one alone would not
    // show that the files are encrypted.
    EXPECT_NE(Shell("unzip -P wrong -t " + archive), 0);
    EXPECT_NE(Shell("7z t -pwrong " + archive), 0);

    // Names are UTF-8 and flagged so; the files come out as they went in.
    const std::string out = dir.File("out");
    ASSERT_EQ(Shell("7z x '-ps3cret pass!' -o" + out + " " + archive), 0);
    EXPECT_EQ(ReadWholeFile(out + "/Anruf Müller.zel"), ReadWholeFile(dir.File("call.zel")));
    EXPECT_EQ(ReadWholeFile(out + "/notes.txt"), "short text\n");
}

TEST_F(ZipWriterTest, NoPasswordMakesAPlainArchiveAndMisuseThrows) {
    const std::string archive = MakeArchive("");
    std::string listing;
    EXPECT_EQ(Shell("unzip -t " + archive, &listing), 0) << listing;
    // The status is that of grep, the last command of the pipe: 0 if a line matched. The count it
    // prints must be 2, one line for each packed file.
    EXPECT_EQ(Shell("unzip -Z -v " + archive + " | grep -c 'file security status:.*not encrypted'",
                    &listing),
              0);
    EXPECT_EQ(listing, "2\n");

    ZipWriter closed;
    // Add needs an open archive.
    EXPECT_THROW(closed.Add(dir.File("notes.txt"), "x"), ZipWriter::Exception);
    ZipWriter zip;
    ASSERT_TRUE(zip.Open(dir.File("a.zip")));
    EXPECT_THROW(zip.Add(dir.File("missing"), "x"), ZipWriter::Exception);
    // A path that cannot be created is reported by the return value, not by an exception as in
    // Add.
    EXPECT_FALSE(zip.Open(dir.File("no/such/folder.zip")));
}

}  // namespace
