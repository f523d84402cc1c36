/*
 * Runs the indexer over folders with entries that are hard to read or to name, and checks its
 * summary, its log, the listing and the rights on what it writes. The fixture generates one good
 * recording and copies its bytes wherever a test wants another, so the entries differ only in path
 * and rights. Expected paths are collected as the files are made and compared as sets with those
 * parsed from the listing. The data root is set before the tool's first index run in each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ToolRunner.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The full paths `sonnexctl list --csv` printed: the last field of each row. The fixtures'
// names hold no commas or quotes, but one holds a line break, which the listing quotes.
std::set<std::string> ListedPaths(const std::string& csv) {
    std::set<std::string> paths;
    std::string row;
    bool quoted = false, header = true;
    for (const char c : csv) {
        // A doubled quote inside a field flips this twice and so changes nothing.
        if (c == '"')
            quoted = !quoted;
        // Only a line break outside quotes ends a row; one inside belongs to the path and is kept.
        if (c == '\n' && !quoted) {
            if (!header) {
                std::string last = row.substr(row.rfind(',') + 1);
                // The carriage return goes before the quotes, or the cut below would take it in
                // place of the closing quote.
                if (!last.empty() && last.back() == '\r')
                    last.pop_back();
                if (last.size() >= 2 && last.front() == '"')
                    last = last.substr(1, last.size() - 2);
                paths.insert(last);
            }
            header = false;
            row.clear();
        } else {
            row += c;
        }
    }
    return paths;
}

// Joins the index logs found at any depth below the data root, so the tests need not know the
// folder they lie in.
std::string LogText(const std::string& dataRoot) {
    std::string text;
    for (const auto& entry : fs::recursive_directory_iterator(dataRoot))
        if (entry.path().filename() == "SNX_Index.txt") {
            std::ifstream in(entry.path());
            std::stringstream all;
            all << in.rdbuf();
            text += all.str();
        }
    return text;
}

// A folder chain longer than any path the system opens, made level by level from open folders,
// with a recording at the bottom.
void MakeTooDeepRecording(const std::string& top, const std::string& bytes) {
    // Each level is opened relative to the one above, because the full path could not be passed to
    // a call. A level adds 251 characters with its slash, and 17 of them make 4267, over Linux's
    // limit of 4096, while each name stays below the limit of 255.
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string level(250, 'd');
    for (int i = 0; i < 17; ++i) {
        ASSERT_EQ(mkdirat(fd, level.c_str(), 0755), 0);
        const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed before the check, so a failed open does not leave it behind.
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, "deep.zel", O_WRONLY | O_CREAT | O_EXCL, 0644);
    close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
}

class IndexAwkwardTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp makes the folder for its owner alone; a child that has become another user must
        // be able to pass through it.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        rec = dir.File("rec");
        fs::create_directories(rec);
        ASSERT_EQ(Zelgen({"file", rec + "/good.zel", "--seconds", "1"}).status, 0);
        recording = ReadWholeFile(rec + "/good.zel");
    }
    // Copies the good recording to a path below rec, making the folders on the way, and returns
    // the full path as the listing should show it.
    std::string Add(const std::string& relative) {
        const fs::path path = fs::path(rec) / relative;
        fs::create_directories(path.parent_path());
        WriteWholeFile(path.string(), recording);
        return path.string();
    }

    TempDir dir;
    std::string rec;
    std::string recording;
};

// Every awkward entry is left out with a log line naming it and why and is counted by reason;
// everything else is indexed, under its whole path, and the run succeeds.
TEST_F(IndexAwkwardTreeTest, BadEntriesAreSkippedByReasonAndTheRestIsIndexed) {
    // The two long paths agree in their first 301 characters below rec and differ only after that.
    // An index that cut paths at 255 characters, say, would take them for one.
    const std::string shared = std::string(200, 'a') + "/" + std::string(100, 'b');
    const std::set<std::string> expected = {rec + "/good.zel", Add(shared + "1/one.zel"),
                                            Add(shared + "2/two.zel"), Add("line\nbreak.zel")};
    // The byte 0xff occurs in no UTF-8 text. The returned path is dropped, since this file must
    // not be listed.
    Add("bad\xff.zel");
    // The link names itself, so following it never ends.
    ASSERT_EQ(symlink("loop.zel", (rec + "/loop.zel").c_str()), 0);
    ASSERT_EQ(symlink("nothing.zel", (rec + "/gone.zel").c_str()), 0);
    MakeTooDeepRecording(rec, recording);

    const std::string root = dir.File("root");
    setenv("SONNEX_DATA_ROOT", root.c_str(), 1);
    const ToolResult run = Sonnexctl({"index", "--folder", rec});
    EXPECT_EQ(run.status, 0) << run.err;
    // Found are the good recording, the two long paths and the one with the line break. The four
    // skipped entries are not among them, and the reasons in brackets add up to the four.
    EXPECT_NE(run.err.find(": found 4, indexed 4, updated 0, removed 0, skipped 4 (1 folder "
                           "cannot be read, 1 symbolic link loop, 1 symbolic link to nothing, 1 "
                           "name is not UTF-8); 4 calls in "),
              std::string::npos)
        << run.err;
    const ToolResult list = Sonnexctl({"list", "--csv"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(ListedPaths(list.out), expected);

    const std::string log = LogText(root);
    // The last text starts at the closing quote, because the path before it is too long to spell
    // out here.
    for (const std::string& line : std::vector<std::string>{
             "DirScanner - Skipped '" + rec + "/loop.zel': symbolic link loop",
             "DirScanner - Skipped '" + rec + "/gone.zel': symbolic link to nothing",
             "DirScanner - Skipped '" + rec + "/bad\xff.zel': name is not UTF-8.",
             "': folder cannot be read (File name too long)."})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    // Run again: nothing new, nothing lost.
    const ToolResult again = Sonnexctl({"index", "--folder", rec});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.err.find(": found 4, indexed 0, updated 0, removed 0, skipped 4 ("),
              std::string::npos)
        << again.err;
}

// A run that could not do its work says so and why, ends with its summary, and fails.
TEST_F(IndexAwkwardTreeTest, AFailedScanExitsNonZeroWithItsReason) {
    setenv("SONNEX_DATA_ROOT", dir.File("root").c_str(), 1);
    // The second folder is never made. The first must be indexed all the same, although the run as
    // a whole fails.
    const ToolResult run = Sonnexctl({"index", "--folder", rec, "--folder", dir.File("gone")});
    EXPECT_EQ(run.status, 1);
    const size_t reason = run.err.find("sonnexctl: the scan did not complete: ");
    ASSERT_NE(reason, std::string::npos) << run.err;
    // Cut down to the one line, so that the folder must be named in the reason itself and not
    // elsewhere in the output.
    const std::string line = run.err.substr(reason, run.err.find('\n', reason) - reason);
    EXPECT_NE(line.find("'" + dir.File("gone") + "'"), std::string::npos) << line;
    EXPECT_NE(run.err.find(": found 1, indexed 1, updated 0, removed 0, skipped 1 (1 folder "
                           "cannot be read); 1 calls in "),
              std::string::npos)
        << run.err;
}

// Someone who may only read the recordings indexes them all.
TEST_F(IndexAwkwardTreeTest, ReadOnlyRecordingsAreIndexed) {
    const std::string other = Add("sub/other.zel");
    // Nobody may write to them now, their owner included; only root would still get past this,
    // which is why the tool runs through AsOtherUser.
    for (const std::string& path : {rec + "/good.zel", other})
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::string root = dir.File("reader-root");
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    // The umask may have taken bits from the mode given to mkdir, so the mode is set again; the
    // other user has to create files here.
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    const std::string seen = AsOtherUser([&] {
        // Runs in the child, so the test's own environment stays as it was.
        setenv("SONNEX_DATA_ROOT", root.c_str(), 1);
        const ToolResult run = Sonnexctl({"index", "--folder", rec});
        const ToolResult list = Sonnexctl({"list", "--csv"});
        std::string text = "status " + std::to_string(run.status);
        for (const std::string& path : ListedPaths(list.out))
            text += "\n" + path;
        return text;
    });
    // The paths come from a set and are therefore sorted, good.zel before sub/other.zel. A child
    // that failed returns its own text, which shows up here as the difference.
    EXPECT_EQ(seen, "status 0\n" + rec + "/good.zel\n" + other);
}

// The data root holds caller ids and comments in the clear: nothing in it is open to others.
TEST_F(IndexAwkwardTreeTest, TheDataRootIsTheOwnersAlone) {
    const std::string root = dir.File("root");
    setenv("SONNEX_DATA_ROOT", root.c_str(), 1);
    ASSERT_EQ(Sonnexctl({"index", "--folder", rec}).status, 0);
    ASSERT_EQ(Sonnexctl({"list", "--csv"}).status, 0);
    std::vector<std::string> open;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // lstat looks at an entry itself and does not follow a link.
        struct stat st {};
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        files += S_ISREG(st.st_mode) ? 1 : 0;
        // 077 covers the rights of group and others: 0640 leaves 040 and is reported, 0600 leaves
        // 0. Folders are held to the same rule as files.
        if ((st.st_mode & 077) != 0)
            open.push_back(entry.path().string());
    }
    // Without a least number of files, a root where nothing was written would pass the check
    // below.
    EXPECT_GE(files, 4u) << "database, its lock, a log, the installation settings";
    EXPECT_EQ(open, std::vector<std::string>{});
}

}  // namespace
