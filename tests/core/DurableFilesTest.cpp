/*
 * Checks that durable::ReplaceFile either swaps the whole content of a file or throws and leaves
 * the folder as it was. The tests work in their own TempDir and list it afterwards, so a forgotten
 * temporary file shows up as an extra name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/DurableFiles.h"
#include "tests/support/TempDir.h"

namespace {

// Sorted because directory_iterator promises no order, while callers compare the whole list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DurableFilesTest, ReplacesWholeAndLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir.File("global.xml");
    WriteWholeFile(path, "old");
    durable::ReplaceFile(path, "new text");
    EXPECT_EQ(ReadWholeFile(path), "new text");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"global.xml"});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "settings may hold pass phrases";
}

TEST(DurableFilesTest, FailureLeavesTheOldFile) {
    TempDir dir;
    EXPECT_THROW(durable::ReplaceFile(dir.File("missing/global.xml"), "x"), durable::Exception);
    // A folder in the way of the rename: the old entry stays and no temporary file is left.
    const std::string blocked = dir.File("blocked");
    std::filesystem::create_directories(blocked + "/inside");
    // A file cannot be renamed over a folder, so this failure comes late, after the new text has
    // been written.
    EXPECT_THROW(durable::ReplaceFile(blocked, "x"), durable::Exception);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"blocked"});
    EXPECT_TRUE(durable::SyncFolderOf(dir.File("anything")));
}

}  // namespace
