/*
 * Checks the two halves of finding recordings on disk: a DirScanner walk over a folder tree, and a
 * FolderWatchInfo that tells which folders changed later. RecordingReader writes each callback of
 * a walk down as a line of text, so one comparison covers content and order. The watch tests
 * change the tree, wait for the handle to become readable, and only then collect the changed
 * folders. Both work on the small tree the fixture builds in a temporary folder.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/QmLogger.h"
#include "index/DirScanner.h"
#include "index/FolderWatchInfo.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Records what the walk reports, relative to the root.
class RecordingReader : public DirScanner::Reader {
public:
    RecordingReader(const std::string& root, int maxDepth, std::string mask = "*.zel")
        : Reader(root, std::move(mask), maxDepth), m_prefix(root) {}

    // With stopAt left empty no path equals it, and the walk runs to its end.
    bool ShouldContinue(const std::string& path) override { return path != stopAt; }
    bool OnFile(const std::string& folder, const std::string& name,
                const DirScanner::EntryData& entry) override {
        seen.push_back("file " + Relative(folder) + " " + name + " " + std::to_string(entry.size));
        return name != refuseFile;
    }
    bool OnFolder(const std::string& path, const DirScanner::EntryData&) override {
        seen.push_back("folder " + Relative(path));
        return true;
    }
    void OnSkipped(const std::string& path, DirScanner::Skip reason) override {
        seen.push_back("skipped " + Relative(path) + " " + DirScanner::SkipText(reason));
    }
    void OnEnd() override { ended = true; }

    std::vector<std::string> seen;
    std::string stopAt;
    std::string refuseFile;
    bool ended = false;

private:
    std::string Relative(const std::string& path) const {
        // With a root of /tmp/x, the path /tmp/x/S becomes "R/S". The path must begin with the
        // root; this is not checked.
        return path == m_prefix ? "R" : "R" + path.substr(m_prefix.size());
    }
    std::string m_prefix;
};

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sends the log into the temporary folder, where the last test reads it back.
        MainLog()->SetFolder(dir.path());
        WriteWholeFile(dir.File("a.zel"), "aa");
        fs::create_directories(dir.File("S/U"));
        fs::create_directories(dir.File("T"));
        WriteWholeFile(dir.File("S/b.zel"), "bbb");
        WriteWholeFile(dir.File("S/notes.txt"), "x");
        // The upper-case ending shows that the mask *.zel ignores case, while notes.txt must not
        // turn up. The three recordings differ in size, so a size given to the wrong file is
        // noticed.
        WriteWholeFile(dir.File("S/U/C.ZEL"), "c");
    }
    TempDir dir;
};

TEST_F(ScannerTest, WalksSubfoldersDepthFirstBeforeTheFilesOfTheirParent) {
    struct Case {
        int depth;
        std::vector<std::string> seen;
    };
    // Minus one sets no limit. Depth 1 is the files of the root alone; depth 2 adds S and T with
    // their files but not S/U, which would need 3.
    const Case cases[] = {
        {-1,
         {"folder R/S", "folder R/S/U", "file R/S/U C.ZEL 1", "file R/S b.zel 3", "folder R/T",
          "file R a.zel 2"}},
        {1, {"file R a.zel 2"}},
        {2, {"folder R/S", "file R/S b.zel 3", "folder R/T", "file R a.zel 2"}},
    };
    for (const auto& c : cases) {
        RecordingReader reader(dir.path(), c.depth);
        EXPECT_TRUE(DirScanner::Scan(reader)) << c.depth;
        EXPECT_EQ(reader.seen, c.seen) << c.depth;
    }
}

// A walk of folders alone finds the folders a walk of every file finds, at every depth, and
// still never follows a link to a folder.
TEST_F(ScannerTest, WalkOfFoldersAloneFindsTheSameFolders) {
    // The link points to a real folder, so a walk that followed it would report S/link in one list
    // or both.
    fs::create_directory_symlink(dir.File("T"), dir.File("S/link"));
    for (const int depth : {-1, 1, 2, 3}) {
        RecordingReader all(dir.path(), depth, "*");
        RecordingReader folders(dir.path(), depth, DirScanner::kNoFilesMask);
        EXPECT_TRUE(DirScanner::Scan(all)) << depth;
        EXPECT_TRUE(DirScanner::Scan(folders)) << depth;
        std::vector<std::string> expected;
        // Keeps the folder lines in their order and leaves out files and skipped entries, which
        // the walk without files has no reason to report.
        std::copy_if(all.seen.begin(), all.seen.end(), std::back_inserter(expected),
                     [](const std::string& line) { return line.rfind("folder ", 0) == 0; });
        EXPECT_EQ(folders.seen, expected) << depth;
    }
}

// A folder of many files has their data read on two threads; they are still reported in
// order, each once, with the entries left out where they stand.
TEST_F(ScannerTest, ManyFilesOfAFolderComeInOrderWithTheirSkips) {
    const std::string many = dir.File("many");
    fs::create_directories(many);
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.zel", i);
        const std::string path = many + "/" + name;
        // True for 5, 102, 199 and 296, so the dead links are spread over the whole list. Their
        // target is never created.
        if (i % 97 == 5) {
            fs::create_symlink(many + "/gone", path);
            expected.push_back("skipped R/" + std::string(name) + " symbolic link to nothing");
        } else {
            // Sizes run from 1 to 7 bytes and neighbours differ, for example 7 for 013.zel and 1
            // for 014.zel, so data attached to the wrong name shows.
            WriteWholeFile(path, std::string(static_cast<size_t>(i % 7 + 1), 'x'));
            expected.push_back("file R " + std::string(name) + " " + std::to_string(i % 7 + 1));
        }
    }
    // As a byte 0xff sorts after the digits, which puts this entry last.
    WriteWholeFile(many + "/\xff.zel", "x");
    expected.push_back("skipped R/\xff.zel name is not UTF-8");

    RecordingReader reader(many, -1);
    EXPECT_TRUE(DirScanner::Scan(reader));
    EXPECT_EQ(reader.seen, expected);
}

TEST_F(ScannerTest, WalkStopsWithFailureButAlwaysEnds) {
    RecordingReader stopped(dir.path(), -1);
    stopped.stopAt = dir.File("S/b.zel");
    EXPECT_FALSE(DirScanner::Scan(stopped));
    EXPECT_TRUE(stopped.ended);
    // S/b.zel is asked about before it is reported, so the last line is the file before it.
    EXPECT_EQ(stopped.seen.back(), "file R/S/U C.ZEL 1");

    // A file the reader cannot take is a failure even when later files succeed.
    RecordingReader refused(dir.path(), -1);
    refused.refuseFile = "C.ZEL";
    EXPECT_FALSE(DirScanner::Scan(refused));
    // The refused file is also the last one seen: the walk goes no further, and b.zel and a.zel
    // are not offered.
    EXPECT_EQ(refused.seen.back(), "file R/S/U C.ZEL 1");

    RecordingReader missing(dir.File("no such folder"), -1);
    EXPECT_FALSE(DirScanner::Scan(missing));
    EXPECT_TRUE(missing.ended);

    RecordingReader empty(dir.File("T"), -1);
    EXPECT_TRUE(DirScanner::Scan(empty));
    // The root itself is not reported as a folder, so an empty one leaves no lines at all.
    EXPECT_TRUE(empty.seen.empty());
}

// Waits for input without reading it, so the handle stays readable until the watch takes its
// events. The timeout is an upper limit when something arrives, but is waited out in full when
// nothing does.
bool Readable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) == 1;
}

TEST_F(ScannerTest, WatchReportsExactlyTheFoldersWhoseNamesChanged) {
    FolderWatchInfo watch;
    // The trailing slash must be dropped, or the paths built from the root would not equal those
    // expected below.
    ASSERT_TRUE(watch.Watch(dir.path() + "/"));
    const int fd = watch.RecursiveHandle();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(watch.Path(), dir.path());

    std::vector<std::string> folders;
    watch.CollectFolders(folders);
    EXPECT_EQ(folders, (std::vector<std::string>{dir.path(), dir.File("S"), dir.File("S/U"),
                                                 dir.File("T")}));

    // Content changes are not name changes.
    WriteWholeFile(dir.File("S/b.zel"), "changed");
    EXPECT_FALSE(Readable(fd, 200));

    fs::rename(dir.File("S/U/C.ZEL"), dir.File("S/U/D.zel"));
    ASSERT_TRUE(Readable(fd, 2000));
    std::vector<std::string> changed;
    watch.CheckChanges(changed);
    // A rename removes one name and adds another, yet the folder is listed once.
    EXPECT_EQ(changed, std::vector<std::string>{dir.File("S/U")});
    EXPECT_FALSE(Readable(fd, 0));
    changed.clear();
    watch.CheckChanges(changed);
    EXPECT_TRUE(changed.empty());

    // A folder made after the watch began is watched too, with what arrived before its watch.
    fs::create_directories(dir.File("N/deep"));
    WriteWholeFile(dir.File("N/deep/e.zel"), "e");
    ASSERT_TRUE(Readable(fd, 2000));
    watch.CheckChanges(changed);
    // The order of the changed folders is not part of what is tested. Three are expected, since
    // each gained a name: the root N, N the folder deep, and deep the file.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{dir.path(), dir.File("N"), dir.File("N/deep")}));
    changed.clear();
    WriteWholeFile(dir.File("N/deep/f.zel"), "f");
    ASSERT_TRUE(Readable(fd, 2000));
    watch.CheckChanges(changed);
    EXPECT_EQ(changed, std::vector<std::string>{dir.File("N/deep")});

    // A removed folder leaves the list.
    changed.clear();
    fs::remove_all(dir.File("S"));
    ASSERT_TRUE(Readable(fd, 2000));
    watch.CheckChanges(changed);
    // Searched for rather than compared whole, because the removed folders may be in the list as
    // well.
    EXPECT_NE(std::find(changed.begin(), changed.end(), dir.path()), changed.end());
    folders.clear();
    watch.CollectFolders(folders);
    // Folders found later stand behind the older ones, so N follows T: this is the order of
    // watching, not of names.
    EXPECT_EQ(folders, (std::vector<std::string>{dir.path(), dir.File("T"), dir.File("N"),
                                                 dir.File("N/deep")}));
}

TEST_F(ScannerTest, RearmQuietensTheRootAndAVanishedRootIsLogged) {
    FolderWatchInfo watch;
    ASSERT_TRUE(watch.Watch(dir.File("T")));
    WriteWholeFile(dir.File("T/x.zel"), "x");
    ASSERT_TRUE(Readable(watch.RecursiveHandle(), 2000));
    // Throws away the change already waiting; neither the handle nor CheckChanges tells of x.zel
    // afterwards.
    watch.Rearm();
    EXPECT_FALSE(Readable(watch.RecursiveHandle(), 0));
    std::vector<std::string> changed;
    watch.CheckChanges(changed);
    EXPECT_TRUE(changed.empty());

    fs::remove_all(dir.File("T"));
    ASSERT_TRUE(Readable(watch.RecursiveHandle(), 2000));
    watch.CheckChanges(changed);
    // The loss of the root comes to light only when the events are read, and from then on there is
    // no handle to wait on. A caller has to fetch the handle again after CheckChanges.
    EXPECT_EQ(watch.RecursiveHandle(), -1);
    EXPECT_NE(ReadWholeFile(MainLog()->GetCurrentPath()).find("is no longer watched"),
              std::string::npos);

    FolderWatchInfo missing;
    EXPECT_FALSE(missing.Watch(dir.File("never there")));
    EXPECT_EQ(missing.RecursiveHandle(), -1);
}

}  // namespace
