/*
 * Runs the commands of the queries pane on real files in a temporary folder, then checks the
 * entries it lists, the folder it shows and the files on disk. Commands act on the selected rows,
 * so a test selects first and then calls RunCommand() or sends a key to the list. Queries that the
 * pane starts, messages it gives and paths it deletes are collected in the fixture's vectors.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <filesystem>

#include "index/ZelFilterConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"
#include "ui/ShortcutsPane.h"

namespace {

// The queries pane over a folder of its own, with answers recorded instead of boxes shown.
class ShortcutsPaneTest : public ::testing::Test {
protected:
    // The files are made before the pane, which lists the folder as it is built. They cover a
    // query with a dot in its name, a folder, a query file that cannot be read and a file that is
    // no query.
    void SetUp() override {
        FolderListPane::Hooks hooks;
        hooks.tell = [this](QMessageBox::Icon, const QString& text) {
            told.push_back(text.toStdString());
        };
        hooks.askFolderName = [this] { return folderName; };
        // Really removes the path, so the pane finds it gone when it lists the folder again. The
        // result is true only if something was removed.
        hooks.moveToTrash = [this](const QString& path) {
            trashed.push_back(path.toStdString());
            return std::filesystem::remove_all(path.toStdString()) > 0;
        };
        std::filesystem::create_directories(root);
        ZelFilterConfig sales;
        sales.callDirection = ZelFilterConfig::kIncoming;
        ASSERT_TRUE(sales.Save(root + "/Sales.v2.xml"));
        std::filesystem::create_directories(root + "/Team");
        // The element is never closed, so the file is listed by its name but fails to open.
        WriteWholeFile(root + "/Broken.xml", "<ZelFilter>");
        WriteWholeFile(root + "/notes.txt", "not a query");
        pane = std::make_unique<ShortcutsPane>(nullptr, hooks, root);
        pane->SetRunQuery([this](const ZelFilterConfig& filter) { ran.push_back(filter); });
    }
    // Rows move whenever the list changes, so tests look them up anew by name each time. The -1
    // for an absent name also serves to check that an entry has gone.
    int Row(const std::string& name) const {
        for (size_t i = 0; i < pane->Entries().size(); ++i)
            if (pane->Entries()[i]->name == name)
                return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : pane->Entries())
            names.push_back(entry->name);
        return names;
    }

    QApplication& app = TestApplication();
    TempDir dir;
    // Built from dir, which therefore has to be declared before it. The folder itself is created
    // in SetUp.
    std::string root = dir.File("Shortcuts");
    std::unique_ptr<ShortcutsPane> pane;
    std::vector<std::string> told;
    std::vector<std::string> trashed;
    std::vector<ZelFilterConfig> ran;
    QString folderName;
};

TEST_F(ShortcutsPaneTest, ListsFoldersFirstAndRunsAQueryNamedAfterItsFile) {
    // The folder comes before the queries, although "Broken" sorts ahead of "Team". Only the last
    // extension is cut off, which leaves "Sales.v2", and notes.txt does not appear.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Team", "Broken", "Sales.v2"}));
    EXPECT_FALSE(pane->IsEnabled(FolderListPane::kUpFolder));

    pane->Select({Row("Sales.v2")});
    pane->RunCommand(FolderListPane::kExecute);
    ASSERT_EQ(ran.size(), 1u);
    // SetUp gave the saved filter no name; it is taken from the file when the query runs.
    EXPECT_EQ(ran[0].name, "Sales.v2");
    EXPECT_EQ(ran[0].callDirection, ZelFilterConfig::kIncoming);

    // Open... without a dialog that confirms runs nothing.
    pane->SetEditQuery([](const ZelFilterConfig&) { return std::optional<ZelFilterConfig>(); });
    pane->RunCommand(FolderListPane::kOpen);
    EXPECT_EQ(ran.size(), 1u);
    // The query that runs is the one the editor hands back, with its new minimum of 60, and it
    // still carries the file's name.
    pane->SetEditQuery([](const ZelFilterConfig& filter) {
        ZelFilterConfig edited = filter;
        edited.durationMin = 60;
        return std::optional<ZelFilterConfig>(edited);
    });
    pane->RunCommand(FolderListPane::kOpen);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1].name, "Sales.v2");
    EXPECT_EQ(ran[1].durationMin, 60);

    pane->Select({Row("Broken")});
    pane->RunCommand(FolderListPane::kExecute);
    // The count stays at 2: a file that cannot be read gives a message and starts no query.
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(told, std::vector<std::string>{"Error while opening query file."});

    // A folder is entered, never left above the root.
    pane->Activate(Row("Team"));
    EXPECT_EQ(pane->CurrentFolder(), root + "/Team");
    EXPECT_TRUE(pane->IsEnabled(FolderListPane::kUpFolder));
    pane->RunCommand(FolderListPane::kUpFolder);
    EXPECT_EQ(pane->CurrentFolder(), root);
    // This is the folder above the root. The pane refuses it and stays where it was.
    EXPECT_FALSE(pane->ListFolder(dir.path()));
    EXPECT_EQ(pane->CurrentFolder(), root);
}

TEST_F(ShortcutsPaneTest, RenamesThatWouldBreakTheFolderAreRefused) {
    struct Case {
        const char* label;
        const char* told;
    };
    // The first three names hold characters that are not allowed in a file name. The last two
    // clash with Broken.xml, and "broken" shows that names differing only in case count as the
    // same.
    const Case cases[] = {
        {"Sales: March", "File name error."},
        {"a|b", "File name error."},
        {"../Sales", "File name error."},
        {"broken", "There is already a query with that name."},
        {"Broken", "There is already a query with that name."},
    };
    for (const Case& c : cases) {
        told.clear();
        pane->EndLabelEdit(Row("Sales.v2"), QString::fromUtf8(c.label));
        EXPECT_EQ(told, std::vector<std::string>{c.told}) << c.label;
        EXPECT_TRUE(std::filesystem::exists(root + "/Sales.v2.xml")) << c.label;
    }
    told.clear();
    // Spaces around the name are cut off. The new name replaces all of "Sales.v2", including the
    // part after the dot, which gives Sales.xml.
    pane->EndLabelEdit(Row("Sales.v2"), QStringLiteral("  Sales  "));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(std::filesystem::exists(root + "/Sales.xml"));
    EXPECT_GE(Row("Sales"), 0);
}

TEST_F(ShortcutsPaneTest, FoldersAreAddedCopiedAndDeleted) {
    struct Case {
        const char* name;
        const char* told;  // empty: made
    };
    // "team" clashes with the existing "Team", so folder names are compared without regard to case
    // too. An answer of nothing but spaces gives no message.
    const Case cases[] = {
        {"Monthly", ""},
        {"team", "There is already a folder by that name."},
        {"a:b", "Not a valid folder name."},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        told.clear();
        folderName = QString::fromUtf8(c.name);
        pane->RunCommand(FolderListPane::kAddFolder);
        // An empty text in the case stands for no message at all, so the expected list is then
        // empty as well.
        EXPECT_EQ(told, c.told[0] ? std::vector<std::string>{c.told} : std::vector<std::string>{})
            << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Monthly"));

    pane->Select({Row("Sales.v2")});
    pane->RunCommand(FolderListPane::kCopy);
    // The copy gets a number before the extension, as its original name is taken.
    EXPECT_TRUE(std::filesystem::exists(root + "/Sales.v2 (1).xml"));

    // A folder and a query are deleted by one command, and the trash hook is called once for each.
    pane->Select({Row("Monthly"), Row("Sales.v2 (1)")});
    pane->RunCommand(FolderListPane::kDelete);
    EXPECT_EQ(trashed.size(), 2u);
    EXPECT_EQ(Row("Monthly"), -1);
    EXPECT_EQ(Row("Sales.v2 (1)"), -1);
    EXPECT_GE(Row("Sales.v2"), 0);

    // Another window saved a query here: the pane shows it when asked to.
    ZelFilterConfig().Save(root + "/Later.xml");
    // The folder named here is not the one on show, so the list is left alone. The next call names
    // the right folder, and the slash at its end makes no difference.
    pane->RefreshIfShowing(dir.path());
    EXPECT_EQ(Row("Later"), -1);
    pane->RefreshIfShowing(root + "/");
    EXPECT_GE(Row("Later"), 0);
}

TEST_F(ShortcutsPaneTest, TheListsKeysRunTheCommands) {
    pane->resize(300, 400);
    pane->show();
    pane->activateWindow();
    // Key focus depends on the window being active, so the keys are sent only after that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    QListWidget* list = pane->List();
    list->setFocus();
    pane->Select({Row("Sales.v2")});
    // Return with Shift runs the selected query; further down, Return alone enters a folder.
    QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].name, "Sales.v2");

    // Opens the name of the selected entry for editing. The editor is looked for in two ways, and
    // finding it by either is enough.
    QTest::keyClick(list, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(list->isPersistentEditorOpen(list->item(Row("Sales.v2"))) ||
                list->findChild<QLineEdit*>() != nullptr);
    QApplication::processEvents();

    pane->Select({Row("Team")});
    // The editor may have taken the focus from the list, so it is given back before the next key.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(pane->CurrentFolder(), root + "/Team");
    pane->RunCommand(FolderListPane::kUpFolder);

    pane->Select({Row("Broken")});
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    // The hook receives the full path with the extension, not the name shown in the list.
    EXPECT_EQ(trashed, std::vector<std::string>{root + "/Broken.xml"});
    EXPECT_EQ(Row("Broken"), -1);
}

}  // namespace
