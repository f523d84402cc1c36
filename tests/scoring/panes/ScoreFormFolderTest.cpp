/*
 * Tests the file operations behind the score form folder, each in a temporary directory: checking
 * names, listing, renaming and copying. Entries are passed as a path, a label without the
 * extension and a folder flag. Refusals are reported through the returned outcome or an empty
 * path, so the tests also look at the disk to see that existing files were left alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "scoring/panes/ScoreFormFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using scoreforms::Outcome;

// Puts folders in brackets, so that a folder and a form of the same name can be told apart.
std::vector<std::string> Names(const std::vector<scoreforms::FileInfoPtr>& list) {
    std::vector<std::string> names;
    for (const auto& entry : list)
        names.push_back((entry->isFolder ? "[" : "") + entry->name + (entry->isFolder ? "]" : ""));
    return names;
}

// Only describes a form; the file need not exist, which the test of a failing copy relies on.
scoreforms::FileInfo Form(const TempDir& dir, const std::string& name) {
    return {dir.File(name + ".Form"), name, false};
}

TEST(ScoreFormFolder, NamesThatWouldLeaveTheFolderOrThatTheFileSystemRefusesAreRefused) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Call Quality", true},
        {"Qualität (2)", true},
        {"a.b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../Outside", false},
        {"sub/inner", false},
        {".hidden", false},
        {"...", false},
        {std::string("a\0b", 3), false},
        {"a:b", false},
        {"a|b", false},
        {"a\\b", false},
        {"a{b}", false},
        {"why?", false},
        {"all*", false},
        {std::string(250, 'x'), true},
        {std::string(251, 'x'), false},  // 255 with ".Form"
    };
    // The name with the null character is built with its length, 3, because a plain literal would
    // end at "a". The two long names lie on either side of the limit: 250 + 5 characters of
    // extension make 255, and 251 + 5 make 256.
    for (const Case& c : cases)
        EXPECT_EQ(scoreforms::IsValidName(c.name, scoreforms::kLabelForbidden, ".Form"), c.valid)
            << c.name;
    // Folder names may hold a bar; nothing else changes.
    EXPECT_TRUE(scoreforms::IsValidName("a|b", scoreforms::kFolderForbidden, {}));
    // Folders have no extension to add, hence the empty last argument.
    EXPECT_FALSE(scoreforms::IsValidName("..", scoreforms::kFolderForbidden, {}));
}

TEST(ScoreFormFolder, ListsFoldersFirstThenFormsByNameIgnoringCaseAndLeavesOtherFilesOut) {
    TempDir dir;
    for (const char* name : {"beta.Form", "Alpha.FORM", "gamma.form", "notes.txt", ".hidden.Form",
                             "Quality.Form.a1B2c3"})
        WriteWholeFile(dir.File(name), "<Questions/>");
    fs::create_directory(dir.File("zeta"));
    fs::create_directory(dir.File("Archive"));
    fs::create_directory(dir.File(".trash"));
    // The extension is matched in any letter case and dropped from the label.
    // "Quality.Form.a1B2c3" only contains it and is left out, as are names starting with a dot.
    EXPECT_EQ(Names(scoreforms::ListFolder(dir.path())),
              (std::vector<std::string>{"[Archive]", "[zeta]", "Alpha", "beta", "gamma"}));
    EXPECT_TRUE(scoreforms::ListFolder(dir.File("missing")).empty());
}

TEST(ScoreFormFolder, RenameNeverReplacesAnEntryWhateverTheCaseOfItsName) {
    TempDir dir;
    WriteWholeFile(dir.File("Quality.Form"), "quality");
    WriteWholeFile(dir.File("Sales.Form"), "sales");
    fs::create_directory(dir.File("Team"));
    struct Case {
        std::string label;
        Outcome outcome;
    };
    // "SALES" is taken even where the file system would allow it next to "Sales". An empty label
    // or the form's own name counts as no change, not as an error.
    const Case cases[] = {
        {"Sales", Outcome::Exists},   {"SALES", Outcome::Exists}, {"Quality", Outcome::Unchanged},
        {"", Outcome::Unchanged},     {"a:b", Outcome::BadName},  {"../Quality", Outcome::BadName},
        {"/tmp/x", Outcome::BadName},
    };
    for (const Case& c : cases) {
        std::string newPath;
        EXPECT_EQ(scoreforms::Rename(Form(dir, "Quality"), c.label, newPath), c.outcome) << c.label;
    }
    // None of the refused renames may have touched either file.
    EXPECT_EQ(ReadWholeFile(dir.File("Quality.Form")), "quality");
    EXPECT_EQ(ReadWholeFile(dir.File("Sales.Form")), "sales");

    // A form may share its name with a folder: they are different entries.
    std::string newPath;
    ASSERT_EQ(scoreforms::Rename(Form(dir, "Quality"), "Team", newPath), Outcome::Done);
    EXPECT_EQ(newPath, dir.File("Team.Form"));
    EXPECT_EQ(ReadWholeFile(newPath), "quality");
    EXPECT_FALSE(fs::exists(dir.File("Quality.Form")));
    // Only the letter case of its own name changes.
    ASSERT_EQ(scoreforms::Rename(Form(dir, "Team"), "TEAM", newPath), Outcome::Done);
    // The form's own entry must not count as the name already taken when only the case differs.
    EXPECT_EQ(newPath, dir.File("TEAM.Form"));

    ASSERT_EQ(scoreforms::Rename({dir.File("Team"), "Team", true}, "Crew", newPath), Outcome::Done);
    EXPECT_TRUE(fs::is_directory(dir.File("Crew")));
    // A folder's label is its full name on disk, so "Sales.Form" collides with the form file of
    // that name.
    EXPECT_EQ(scoreforms::Rename({dir.File("Crew"), "Crew", true}, "Sales.Form", newPath),
              Outcome::Exists);
}

TEST(ScoreFormFolder, CopiesTakeTheNextFreeNameAndAFolderIsCopiedWithItsForms) {
    TempDir dir;
    WriteWholeFile(dir.File("Quality.Form"), "quality");
    fs::create_directories(dir.File("Team/Inner"));
    WriteWholeFile(dir.File("Team/One.Form"), "one");
    WriteWholeFile(dir.File("Team/Inner/Two.Form"), "two");

    // The number goes before the extension and counts up until a name is free, so copying the same
    // form twice gives (1) and then (2).
    EXPECT_EQ(scoreforms::Copy(Form(dir, "Quality")), dir.File("Quality (1).Form"));
    EXPECT_EQ(scoreforms::Copy(Form(dir, "Quality")), dir.File("Quality (2).Form"));
    EXPECT_EQ(ReadWholeFile(dir.File("Quality (2).Form")), "quality");

    // The numbered name applies to the top folder only; the entries inside, at any depth, keep
    // theirs.
    const std::string copy = scoreforms::Copy({dir.File("Team"), "Team", true});
    ASSERT_EQ(copy, dir.File("Team (1)"));
    EXPECT_EQ(ReadWholeFile(copy + "/One.Form"), "one");
    EXPECT_EQ(ReadWholeFile(copy + "/Inner/Two.Form"), "two");
    EXPECT_EQ(ReadWholeFile(dir.File("Team/One.Form")), "one");
    // Nothing half-made is left behind.
    EXPECT_EQ(Names(scoreforms::ListFolder(dir.path())),
              (std::vector<std::string>{"[Team]", "[Team (1)]", "Quality", "Quality (1)",
                                        "Quality (2)"}));
    // Reads the directory itself, because ListFolder leaves out names starting with a dot and
    // would hide such a leftover.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    EXPECT_EQ(scoreforms::Copy(Form(dir, "missing")), "");
    // In a folder that does not exist there is no free name to offer, so the result is empty.
    EXPECT_EQ(scoreforms::UniquePath(dir.File("missing"), "Form", ".Form"), "");
}

}  // namespace
