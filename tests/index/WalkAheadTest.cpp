/*
 * Checks WalkAhead, which walks a folder tree ahead of its reader and hands over the entries in
 * batches. Listing collects what DirScanner reports for the same tree and mask, as the yardstick
 * for content and order. The reader calls Next until it returns false, and only then asks
 * Succeeded whether the walk came to its full end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "index/DirScanner.h"
#include "index/WalkAhead.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Records a walk as DirScanner reports it to a reader on the calling thread.
class Listing : public DirScanner::Reader {
public:
    explicit Listing(const std::string& root) : Reader(root, "*.zel", -1) {}
    bool OnFolder(const std::string& path, const DirScanner::EntryData&) override {
        seen.push_back("folder " + path);
        return true;
    }
    bool OnFile(const std::string& folder, const std::string& name,
                const DirScanner::EntryData&) override {
        seen.push_back("file " + folder + " " + name);
        return true;
    }
    std::vector<std::string> seen;
};

class WalkAheadTest : public ::testing::Test {
protected:
    // More files than the walk may hold waiting, so that it has to wait for the reader.
    void SetUp() override {
        for (int folder = 0; folder < 6; ++folder) {
            const fs::path dir = fs::path(root.path()) / ("day-" + std::to_string(folder));
            fs::create_directories(dir / "sub");
            for (int i = 0; i < 600; ++i)
                std::ofstream(dir / ("call-" + std::to_string(i) + ".zel")) << "x";
            std::ofstream(dir / "sub" / "last.zel") << "x";
            std::ofstream(dir / "notes.txt") << "x";
        }
    }
    TempDir root;
};

TEST_F(WalkAheadTest, HandsOverWhatTheWalkFindsInItsOrder) {
    Listing direct(root.path());
    ASSERT_TRUE(DirScanner::Scan(direct));

    WalkAhead walk(root.path(), "*.zel", -1, nullptr);
    std::vector<std::string> seen;
    // Next has to replace what the vector held: entries left over from the batch before would
    // appear twice in seen.
    std::vector<WalkAhead::Found> found;
    while (walk.Next(found))
        for (const auto& entry : found)
            seen.push_back(entry.isFile ? "file " + entry.folder + " " + entry.name
                                        : "folder " + entry.folder);
    EXPECT_TRUE(walk.Succeeded());
    EXPECT_EQ(seen, direct.seen);
    // Each of the 6 day folders gives 2 folders (itself and sub) and 601 files (600 calls and
    // last.zel), 3618 entries in all. The root itself is not reported, and notes.txt does not
    // match the mask.
    EXPECT_EQ(seen.size(), 6u * (2 + 601));
}

TEST_F(WalkAheadTest, AReaderThatStopsEndsAWaitingWalkAsFailed) {
    WalkAhead walk(root.path(), "*.zel", -1, nullptr);
    std::vector<WalkAhead::Found> found;
    ASSERT_TRUE(walk.Next(found));
    walk.Stop();
    // Stop does not promise that the very next call returns false, so the reader drains what may
    // still come before it asks for the outcome.
    while (walk.Next(found)) {
    }
    EXPECT_FALSE(walk.Succeeded());
}

TEST_F(WalkAheadTest, ARootThatCannotBeListedFailsAndSaysWhy) {
    std::vector<DirScanner::Skip> skipped;
    WalkAhead walk(root.path() + "/missing", "*.zel", -1,
                   [&](DirScanner::Skip reason) { skipped.push_back(reason); });
    std::vector<WalkAhead::Found> found;
    EXPECT_FALSE(walk.Next(found));
    EXPECT_FALSE(walk.Succeeded());
    EXPECT_EQ(skipped, std::vector<DirScanner::Skip>{DirScanner::Skip::kUnreadableFolder});
}

// Leaving a walk that still has much to hand over neither hangs nor crashes.
TEST_F(WalkAheadTest, AWalkLeftUnreadEndsWithItsObject) {
    WalkAhead walk(root.path(), "*.zel", -1, nullptr);
}

}  // namespace
