/*
 * Checks how paths are brought to one form and where the program's folders are placed. The results
 * depend on state of the whole process, namely environment variables, the current directory and
 * the name of the logged-in user, so the tests set what they rely on before they ask for a folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/AppFolders.h"
#include "tests/support/TempDir.h"

namespace {

TEST(FoldersTest, NormalisePathMakesOneFormForEverySpelling) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string in, out;
    };
    // A ".." at the root stays at the root, a relative path is completed from the current
    // directory, and letter case is kept.
    const Case cases[] = {
        {"/rec", "/rec"},
        {"/rec/", "/rec"},
        {"/rec///", "/rec"},
        {"/rec//calls/./2024/../2025/", "/rec/calls/2025"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"relative/x/", cwd + "/relative/x"},
        {"./y/../z", cwd + "/z"},
        {"/Rec/a_b", "/Rec/a_b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalisePath(c.in), c.out) << c.in;
}

TEST(FoldersTest, FoldersLiveBelowTheDataRootAndAreCreated) {
    TempDir dir;
    // The doubled slash at the end must not show up in the folders built from this root.
    setenv("SONNEX_DATA_ROOT", (dir.path() + "//").c_str(), 1);
    const std::string base = dir.path() + "/Quillmoor/Sonnex";
    EXPECT_EQ(GetLogFolder(), base + "/Log/");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/Log"));
    EXPECT_EQ(GetConfigurationFolder(), base + "/Configuration/");
    // The log and configuration folders end in a slash, but this one and the user folder do not,
    // which matters to code that appends a file name.
    EXPECT_EQ(GetDataFolder(), base + "/Configuration");
    EXPECT_EQ(GetCallsDatabasePath(), base + "/Configuration/Data/CallsData.db");
    EXPECT_TRUE(std::filesystem::is_directory(base + "/Configuration/Data"));
    EXPECT_EQ(GetConfigurationFolder("Other", ""), dir.path() + "/Other/Configuration/");

    EXPECT_EQ(GetUserFolder(), base + "/Configuration");
    SetLoggedInUserName("alice");
    EXPECT_EQ(GetUserFolder(), base + "/Configuration/alice");
    // A user name never leads out of the data folder, and two names never share a folder.
    const struct {
        const char* user;
        const char* folder;
    } cases[] = {
        {"../../evil", "..%2F..%2Fevil"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a/b", "a%2Fb"},
        {"a_b", "a_b"},
        {"a%2Fb", "a%252Fb"},
        {"%2E%2E", "%252E%252E"},
        {"...", "..."},
        {"alice smith", "alice smith"},
    };
    // The percent sign is escaped too, which keeps names apart: user a/b gets a%2Fb, so a user
    // really called a%2Fb gets a%252Fb. Dots are escaped just when the whole name is "." or "..".
    for (const auto& c : cases) {
        SetLoggedInUserName(c.user);
        EXPECT_EQ(GetUserFolder(), base + "/Configuration/" + c.folder) << c.user;
    }
    // The name outlives this test, so it is cleared for whatever runs next.
    SetLoggedInUserName("");
}

TEST(FoldersTest, SpecialFoldersMapToTheDesktopsOwnOrFail) {
    TempDir dir;
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() + "/data").c_str(), 1);
    EXPECT_EQ(GetSpecialFolder(0), dir.path() + "/cfg");
    EXPECT_EQ(GetSpecialFolder(5), dir.path() + "/Desktop");
    EXPECT_EQ(GetSpecialFolder(6), dir.path() + "/data");
    EXPECT_EQ(GetSpecialFolder(12), dir.path() + "/cfg/autostart");
    // Numbers without a folder must give an empty result, not a guessed path.
    for (int kind : {8, 9, 10, 11, 13, 14, 15, 16, -1})
        EXPECT_FALSE(GetSpecialFolder(kind)) << kind;
}

}  // namespace
