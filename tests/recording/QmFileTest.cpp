/*
 * Exercises the file class against real files, a directory, a FIFO and a second process, checking
 * exact error texts, sharing rules, 64-bit positions, resizing and file times. Failures are
 * provoked through the operating system, and each thrown text is turned into a string for
 * comparison. Many steps build on the file position left by the step before, so their order within
 * a test is significant.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>

#include "recording/QmFile.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the action and returns the text of the exception it throws, or a fixed marker when it
// throws none, so both outcomes can be compared as strings. Exceptions of other types pass through
// and fail the test.
std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const QmFile::Exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

class QmFileTest : public ::testing::Test {
protected:
    std::string MakeFile(const std::string& name, const std::string& content) {
        const std::string path = dir.File(name);
        WriteWholeFile(path, content);
        return path;
    }
    TempDir dir;
};

TEST_F(QmFileTest, EveryOperationOnAClosedFileNamesItself) {
    QmFile file;
    char buffer[4];
    // These stay unset on purpose: each call has to throw before it touches its arguments.
    uint64_t a, b;
    // The zero-length reads and writes show that the open check comes before any shortcut for
    // empty requests. ReadAt reports under the name Read.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { file.Seek(0, QmFile::Origin::Begin); }, "Seek - File is not opened"},
        {[&] { file.GetPos(); }, "GetPos - File is not opened"},
        {[&] { file.Read(buffer, 0); }, "Read - File is not opened"},
        {[&] { file.ReadAt(0, buffer, 0); }, "Read - File is not opened"},
        {[&] { file.Write(buffer, 0); }, "Write - File is not opened"},
        {[&] { file.GetFileSize(); }, "GetFileSize - File is not opened"},
        {[&] { file.SetEOF(); }, "SetEOF - File is not opened"},
        {[&] { file.SetEOF(3); }, "SetEOF - File is not opened"},
        {[&] { file.GetFileTime(a, b); }, "GetFileTime - File is not opened"},
        {[&] { file.SetFileTime(0); }, "SetFileTime - File is not opened"},
    };
    for (const auto& [action, text] : cases)
        EXPECT_EQ(ThrownText(action), text);
    EXPECT_FALSE(file.IsOpen());
    file.Close();  // harmless when closed
}

TEST_F(QmFileTest, OpensOnlyExistingFilesAndOnlyOnce) {
    QmFile file;
    EXPECT_EQ(ThrownText([&] { file.OpenExisting(dir.File("missing.zel")); }),
              "OpenExisting - CreateFile error");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetFileName(), "");
    struct stat st;
    EXPECT_NE(stat(dir.File("missing.zel").c_str(), &st), 0) << "must never create a file";

    const std::string first = MakeFile("first", "11111");
    const std::string second = MakeFile("second", "2");
    file.OpenExisting(first);
    // A refused second open must leave the first file in place. The sizes differ, 5 bytes against
    // 1, so the size also tells which file is open.
    EXPECT_EQ(ThrownText([&] { file.OpenExisting(second); }),
              "OpenExisting - File is already opened");
    EXPECT_EQ(file.GetFileName(), first);
    EXPECT_EQ(file.GetFileSize(), 5u);
}

TEST_F(QmFileTest, SecondOpenFailsInThisProcessAndAnother) {
    const std::string path = MakeFile("held.zel", "data");
    QmFile holder;
    holder.OpenExisting(path);

    QmFile again;
    // Classic POSIX record locks belong to the process and would let this second open through, so
    // the exclusion has to hold between objects and not only between processes.
    EXPECT_EQ(ThrownText([&] { again.OpenExisting(path); }), "OpenExisting - CreateFile error");

    // Tries the open in a forked child and reports through its exit code: 0 for opened, 1 for
    // refused with the expected text, 2 for another text. A child that did not exit normally gives
    // -1.
    auto childOpens = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            QmFile other;
            try {
                other.OpenExisting(path);
                // _exit ends the child at once; returning would let it carry on with the remaining
                // tests as a second copy of the runner.
                _exit(0);
            } catch (const QmFile::Exception& e) {
                _exit(std::string(e.what()) == "OpenExisting - CreateFile error" ? 1 : 2);
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childOpens(), 1);
    holder.Close();
    EXPECT_EQ(childOpens(), 0);
    {
        QmFile scoped;
        scoped.OpenExisting(path);
    }  // the destructor lets the file go
    EXPECT_EQ(childOpens(), 0);
}

// Readers share a file and keep writers out; a reader becomes the writer once it is alone,
// where it was reading.
TEST_F(QmFileTest, ReadersShareAndAReaderBecomesTheWriterWhenAlone) {
    const std::string path = MakeFile("shared.zel", "0123456789");
    QmFile first, second, writer;
    first.OpenExisting(path, QmFile::Access::kRead);
    second.OpenExisting(path, QmFile::Access::kRead);
    EXPECT_TRUE(first.IsReadOnly());
    // The default access is the writing one, which is refused while even one reader holds the
    // file.
    EXPECT_EQ(ThrownText([&] { writer.OpenExisting(path); }), "OpenExisting - CreateFile error");
    EXPECT_EQ(ThrownText([&] { first.Write("x", 1); }), "Write - WriteFile error");

    // The second reader is still open, so the change is refused and the first object stays a
    // working reader.
    EXPECT_EQ(ThrownText([&] { first.MakeWritable(); }), "MakeWritable - File is in use");
    EXPECT_TRUE(first.IsReadOnly());
    second.Close();
    // Position 4 has to survive the change to writing: the "x" then replaces the "4" and gives
    // "0123x56789".
    first.Seek(4, QmFile::Origin::Begin);
    first.MakeWritable();
    EXPECT_FALSE(first.IsReadOnly());
    EXPECT_EQ(first.GetPos(), 4u);
    EXPECT_EQ(first.Write("x", 1), 1u);
    // The former reader now holds the file as its writer, so new readers are kept out too.
    EXPECT_EQ(ThrownText([&] { second.OpenExisting(path, QmFile::Access::kRead); }),
              "OpenExisting - CreateFile error");
    first.Close();
    EXPECT_EQ(ReadWholeFile(path), "0123x56789");
}

TEST_F(QmFileTest, ReadsWritesAndSeeksWith64BitPositions) {
    const std::string path = MakeFile("data", "abcdef");
    QmFile file;
    file.OpenExisting(path);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 0), 0u);
    EXPECT_EQ(file.GetPos(), 0u);
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(file.Read(buffer, 16), 2u);  // short read at the end is no error
    EXPECT_EQ(file.Read(buffer, 16), 0u);
    // The file has 6 bytes, so two back from the end is 4. Writing "XYZ" there overwrites "ef" and
    // adds one byte, leaving size and position at 7.
    EXPECT_EQ(file.Seek(-2, QmFile::Origin::End), 4u);
    EXPECT_EQ(file.Write("XYZ", 3), 3u);
    EXPECT_EQ(file.Write("", 0), 0u);
    EXPECT_EQ(file.Seek(-1, QmFile::Origin::Current), 6u);
    // The value is 20 GiB. The operand is made 64 bits wide first, since shifting a plain int by
    // 32 is undefined.
    const uint64_t far = uint64_t{5} << 32;  // beyond 4 GiB, sparse
    EXPECT_EQ(file.Seek(static_cast<int64_t>(far), QmFile::Origin::Begin), far);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    file.Close();
    // Seeking and reading far beyond the end did not make the file longer.
    EXPECT_EQ(ReadWholeFile(path), "abcdXYZ");
}

TEST_F(QmFileTest, ReadAtLeavesThePositionWhereItWas) {
    QmFile file;
    file.OpenExisting(MakeFile("data", "abcdef"), QmFile::Access::kRead);
    // Position 1 is the marker: after all the ReadAt calls, a plain Read still has to return "bc".
    file.Seek(1, QmFile::Origin::Begin);
    char buffer[16] = {};
    EXPECT_EQ(file.ReadAt(3, buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(file.ReadAt(4, buffer, 16), 2u);  // short at the end, as Read
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.ReadAt(uint64_t{5} << 32, buffer, 4), 0u);
    EXPECT_EQ(file.GetPos(), 1u);
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");

    // A directory can be opened for reading on Linux, but reading bytes from it fails, which gives
    // a genuine read error on an open file.
    const std::string folder = dir.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    QmFile listing;
    listing.OpenExisting(folder, QmFile::Access::kRead);
    EXPECT_EQ(ThrownText([&] { listing.ReadAt(0, buffer, 4); }), "Read - ReadFile error");
}

TEST_F(QmFileTest, SetEofCutsOrExtendsAndRestoresThePosition) {
    const std::string path = MakeFile("data", "0123456789");
    QmFile file;
    file.OpenExisting(path);

    file.Seek(7, QmFile::Origin::Begin);
    file.SetEOF();  // at the current position
    EXPECT_EQ(file.GetFileSize(), 7u);
    EXPECT_EQ(file.GetPos(), 7u);

    // Cutting to 3 leaves "012" but keeps position 7. The write below then lands at offset 7,
    // makes the size 8 and leaves four zero bytes between.
    file.SetEOF(3);  // the remembered position now lies beyond the end
    EXPECT_EQ(file.GetFileSize(), 3u);
    EXPECT_EQ(file.GetPos(), 7u);
    EXPECT_EQ(file.Write("x", 1), 1u);  // writing there fills the gap with zeros
    EXPECT_EQ(file.GetFileSize(), 8u);

    file.SetEOF(12);  // extends
    EXPECT_EQ(file.GetFileSize(), 12u);
    EXPECT_EQ(file.GetPos(), 8u);
    file.Close();
    // The length is given explicitly because the text contains zero bytes; without it the string
    // would stop after "012".
    EXPECT_EQ(ReadWholeFile(path), std::string("012\0\0\0\0x\0\0\0\0", 12));
}

TEST_F(QmFileTest, FileTimesAreIn100NanosecondsSince1601) {
    const std::string path = MakeFile("data", "x");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    QmFile file;
    file.OpenExisting(path);
    uint64_t created = 0, written = 0;
    file.GetFileTime(created, written);
    // 11644473600 is the number of seconds from 1601 to 1970, and there are 10000000 ticks in a
    // second. A time of 1 s and 500 ns after 1970 gives 11644473601 * 10000000 + 5 =
    // 116444736010000005.
    const uint64_t expected =
        (uint64_t(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL + st.st_mtim.tv_nsec / 100;
    EXPECT_EQ(written, expected);
    EXPECT_LE(created, written);
    // The file was made moments ago, so its creation time may lie at most 600 seconds before the
    // write time; this catches a wrong unit or epoch.
    EXPECT_GT(created, written - 600ULL * 10000000ULL);
    file.SetFileTime(0);  // no settable creation time here: only the open check applies
    uint64_t created2 = 0, written2 = 0;
    file.GetFileTime(created2, written2);
    EXPECT_EQ(created2, created);
}

// Failing system calls: a position before the start, a FIFO that cannot seek, and a file-size
// limit that refuses writes and growth.
TEST_F(QmFileTest, FailingSystemCallsKeepTheFileOpen) {
    QmFile file;
    file.OpenExisting(MakeFile("data", "abc"));
    // The failed seek must not move the position, which is still 0 afterwards.
    EXPECT_EQ(ThrownText([&] { file.Seek(-10, QmFile::Origin::Begin); }),
              "Seek - SetFilePointerEx error");
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetPos(), 0u);

    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    QmFile pipe;
    // The default access both reads and writes, and on Linux opening a FIFO that way does not wait
    // for another process at the far end.
    pipe.OpenExisting(fifo);
    // This text starts with a small "g", unlike the one for a closed file, and the comparison is
    // exact.
    EXPECT_EQ(ThrownText([&] { pipe.GetPos(); }), "getPos - SetFilePointerEx error");
    EXPECT_EQ(ThrownText([&] { pipe.Seek(0, QmFile::Origin::End); }),
              "Seek - SetFilePointerEx error");
    EXPECT_EQ(ThrownText([&] { pipe.SetEOF(); }), "SetEOF - SetEndOfFile error");
    EXPECT_TRUE(pipe.IsOpen());

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the system call returns an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays as it was, so the old value can be put
    // back without special rights.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Position 10 lies beyond the limit of 4, so even a single byte is refused.
    file.Seek(10, QmFile::Origin::Begin);
    // Both texts are collected first and checked only after the limit is restored, because a
    // failing check writes output that could run into the same limit.
    const std::string writeError = ThrownText([&] { file.Write("x", 1); });
    const std::string truncateError = ThrownText([&] { file.SetEOF(100); });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(writeError, "Write - WriteFile error");
    EXPECT_EQ(truncateError, "SetEOF - SetEndOfFile error");
    // Neither failure changed anything: the position is still 10 and the file still holds its 3
    // bytes.
    EXPECT_EQ(file.GetPos(), 10u);
    EXPECT_EQ(file.GetFileSize(), 3u);
}

}  // namespace
