/*
 * Checks the folder picker against a small tree on disk: what it lists, when it lists it and when
 * OK can be pressed. The fixture creates the folders, and each test opens a picker on some roots
 * and drives its DirTree as a user would. Folders below the roots are read as their parent is
 * expanded, and the current item decides whether OK is enabled.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <filesystem>

#include "lists/dialogs/DirTree.h"
#include "lists/dialogs/FolderPicker.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

namespace {

// Placeholders get a visible name, so a folder not read yet can be told from one without
// subfolders.
QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << (DirTree::IsPlaceholder(item->child(i)) ? QStringLiteral("<placeholder>")
                                                         : item->child(i)->text(0));
    return texts;
}

class FolderPickerTest : public ::testing::Test {
protected:
    FolderPickerTest() {
        for (const char* folder :
             {"calls/2024/jan", "calls/archive.zip", "calls/Old.ZIP.d", "calls/b", "other"})
            std::filesystem::create_directories(dir.File(folder));
        WriteWholeFile(dir.File("calls/recording.zel"), "x");
        WriteWholeFile(dir.File("calls/packed.zip"), "x");
    }

    QApplication& app = TestApplication();
    TempDir dir;
};

// Roots come first, in order, with their folders listed at once; deeper folders are listed
// when opened. Files and compressed folders are never offered.
TEST_F(FolderPickerTest, ListsOnlyFoldersBelowTheRootsAsTheyOpen) {
    // The slash at the end is dropped from the root's text.
    FolderPicker picker({dir.File("calls") + "/", dir.File("other")});
    DirTree* tree = picker.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* calls = tree->topLevelItem(0);
    EXPECT_EQ(calls->text(0).toStdString(), dir.File("calls"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), dir.File("other"));
    EXPECT_TRUE(calls->isExpanded());
    EXPECT_EQ(ChildTexts(calls), (QStringList{"2024", "b"}));

    QTreeWidgetItem* year = calls->child(0);
    EXPECT_EQ(ChildTexts(year), QStringList{"<placeholder>"});
    // Expanding replaces the placeholder with the real subfolders at once.
    year->setExpanded(true);
    EXPECT_EQ(ChildTexts(year), QStringList{"jan"});
    EXPECT_EQ(tree->Path(year->child(0)).toStdString(), dir.File("calls/2024/jan"));
    // The item holds just its own name; Path joins it with the names of its parents.
    EXPECT_EQ(DirTree::Data(year->child(0)).parsingName, QStringLiteral("jan"));
}

// OK is offered only for an existing folder, and gives its path.
TEST_F(FolderPickerTest, OkTakesOnlyAnExistingFolder) {
    FolderPicker picker({dir.File("calls")});
    EXPECT_GE(picker.minimumWidth(), FolderPicker::kMinWidth);
    EXPECT_GE(picker.minimumHeight(), FolderPicker::kMinHeight);
    EXPECT_FALSE(picker.OkButton()->isEnabled());
    DirTree* tree = picker.Tree();
    QTreeWidgetItem* b = tree->topLevelItem(0)->child(1);
    tree->setCurrentItem(b);
    EXPECT_TRUE(picker.OkButton()->isEnabled());

    QTreeWidgetItem* placeholder = b->child(0);
    tree->setCurrentItem(placeholder);
    EXPECT_FALSE(picker.OkButton()->isEnabled());

    // The folder goes from the disk while its item stays in the tree. Selecting another item and
    // then this one again makes the picker look anew.
    std::filesystem::remove(dir.File("calls/b"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    tree->setCurrentItem(b);
    EXPECT_FALSE(picker.OkButton()->isEnabled());

    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(picker.OkButton()->isEnabled());
    picker.OkButton()->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Path().toStdString(), dir.File("calls/2024"));
}

TEST_F(FolderPickerTest, WithoutRootsTheHomeFolderAndTheFileSystemAreOffered) {
    FolderPicker picker({});
    ASSERT_EQ(picker.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(picker.Tree()->topLevelItem(0)->text(0), QDir::homePath());
    EXPECT_EQ(picker.Tree()->topLevelItem(1)->text(0), QStringLiteral("/"));
    QTreeWidgetItem* root = picker.Tree()->topLevelItem(1);
    // The root already ends in a slash, so joining must give "/tmp" and not "//tmp". Where no such
    // folder is listed, the loop checks nothing.
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->text(0) == QStringLiteral("tmp")) {
            EXPECT_EQ(picker.Tree()->Path(root->child(i)), QStringLiteral("/tmp"));
        }
    }
}

}  // namespace
