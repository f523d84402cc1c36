#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "core/QmLogger.h"
#include "index/ZelDBCache.h"
#include "lists/dialogs/QueryDlg.h"
#include "security/ZelPasswordHash.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "tests/index/IndexFixtures.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"
#include "ui/FileView.h"
#include "ui/FolderOrder.h"
#include "ui/ViewTree.h"

namespace {

constexpr const char* kAdminPassword = "Adm1n-initial";

// The tree as text: each node's name with its children in parentheses.
std::string Describe(const std::vector<CFileView::FolderInfoPtr>& nodes) {
    std::string text;
    for (const auto& node : nodes) {
        if (!text.empty())
            text += " ";
        text += node->name;
        if (!node->children.empty())
            text += "(" + Describe(node->children) + ")";
    }
    return text;
}

class FileViewTest : public ::testing::Test {
protected:
    FileViewTest() {
        MainLog()->SetFolder(dir.path());
        for (const char* call : {"rec/a/1.zel", "rec/A/2.zel", "rec/b/3.zel", "rec/b/x/4.zel",
                                 "rec/O'Brien/5.zel", "sales/6.zel"})
            Record(call);
        std::filesystem::create_directories(dir.File("empty"));
        watched = {dir.File("rec/"), dir.File("empty"), dir.File("sales")};
        if (!cache->Connect(dir.File("CallsData.db")))
            throw std::runtime_error("index not opened");
        Scan();

        ZelSecurity::Release();
        ZelSecurity::Configure(
            {"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", kAdminPassword, "0p-initial", dir.path()});
        view.SetIndex(cache);
        view.SetWatchedFolders([this] { return watched; });
        view.SetListOpener([this](const ZelFilterConfig& filter) { opened.push_back(filter); });
        view.resize(300, 500);
        view.show();
    }
    ~FileViewTest() override {
        ZelSecurity::Instance()->LogOff();
        ZelSecurity::Release();
    }
    void Record(const std::string& call) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(call)).parent_path());
        WriteRecording(dir.File(call));
    }
    void Scan() {
        cache->SetWatchFolders(watched);
        ASSERT_TRUE(cache->FullScan());
    }
    void LogIn(const std::string& name, const std::string& password) {
        ZelSecurity::Instance()->LogOff();
        ASSERT_TRUE(ZelSecurity::Instance()->Login(name, password)) << name;
    }
    // A user with only these folders.
    void AddRestricted(const std::string& name, const std::vector<std::string>& folders) {
        ASSERT_TRUE(ZelSecurity::Instance()->AddOrUpdateUser(
            {name, ZelPasswordHash::Hash("pw-" + name), ZelRight::kListenToCalls, {}, folders}));
    }
    // The tree refilled as after a login.
    std::string Refill() {
        view.Clear();
        view.FillFolderTree();
        return Describe(view.Roots());
    }
    QTreeWidgetItem* ItemNamed(const std::string& name) {
        const auto found = view.Tree()->findItems(QString::fromStdString(name),
                                                  Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    QPoint PointOf(QTreeWidgetItem* item) { return view.Tree()->visualItemRect(item).center(); }

    QApplication& app = TestApplication();
    TempDir dir;
    std::shared_ptr<ZelDBCache> cache = std::make_shared<ZelDBCache>();
    std::vector<std::string> watched;
    CFileView view;
    std::vector<ZelFilterConfig> opened;
};

// Watched folders are roots even without recordings, each folder sits below its parent
// whatever order the index gives them in, and a folder listed twice (watched and indexed,
// written differently) shows once. Folders differing in letter case are different folders.
TEST_F(FileViewTest, FoldersNestUnderTheWatchedFolders) {
    view.FillFolderTree();
    EXPECT_EQ(Describe(view.Roots()), "");  // nobody logged in
    LogIn("Sonnex", kAdminPassword);
    EXPECT_EQ(Refill(), "empty rec(A a b(x) O'Brien) sales");
    EXPECT_EQ(view.Roots()[1]->path, dir.File("rec"));
    EXPECT_TRUE(view.Roots()[1]->root);
    EXPECT_EQ(view.Roots()[1]->children[2]->children[0]->path, dir.File("rec/b/x"));
    EXPECT_FALSE(view.Roots()[1]->children[0]->root);
    EXPECT_TRUE(view.Tree()->topLevelItem(0)->font(0).bold());
}

// Users without full folder access see the watched folders and, below them, only their own
// folders (a quote in a name included); without a folder list they see every folder.
TEST_F(FileViewTest, RestrictedUsersSeeOnlyTheirFolders) {
    LogIn("Sonnex", kAdminPassword);
    AddRestricted("ann", {dir.File("rec/a"), dir.File("rec/O'Brien")});
    AddRestricted("bob", {});
    AddRestricted("deep", {dir.File("rec/b/x")});
    const struct {
        const char* user;
        const char* tree;
    } cases[] = {
        {"ann", "empty rec(a O'Brien) sales"},
        {"bob", "empty rec(A a b(x) O'Brien) sales"},
        // A deep folder whose parent is not shown still shows, below the watched folder.
        {"deep", "empty rec(b/x) sales"},
    };
    for (const auto& c : cases) {
        LogIn(c.user, std::string("pw-") + c.user);
        EXPECT_EQ(Refill(), c.tree) << c.user;
    }
}

// The tree is filled at login and follows the index while the user is logged in: a folder
// watched meanwhile shows at once, its subfolders as soon as a scan or a poll has indexed them,
// and a folder no longer watched goes. The current folder and the folders closed stay so.
TEST_F(FileViewTest, FoldersWatchedOrIndexedWhileLoggedInShowAtOnce) {
    LogIn("Sonnex", kAdminPassword);
    EXPECT_EQ(Refill(), "empty rec(A a b(x) O'Brien) sales");
    view.Tree()->setCurrentItem(ItemNamed("x"));
    ItemNamed("rec")->setExpanded(false);

    // A folder added in the settings: shown before its first scan, then with its subfolders.
    Record("added/one/7.zel");
    Record("added/two/8.zel");
    watched.push_back(dir.File("added"));
    view.RefreshFolderTree();
    EXPECT_EQ(Describe(view.Roots()), "added empty rec(A a b(x) O'Brien) sales");
    // The notices of a finished scan, of new calls and of a changed watch list.
    const struct {
        const char* recording;  // indexed before the notice
        int command;
        const char* tree;
    } steps[] = {
        {nullptr, 32950, "added(one two) empty rec(A a b(x) O'Brien) sales"},
        {"rec/new/9.zel", 32795, "added(one two) empty rec(A a b(x) new O'Brien) sales"},
        {"added/one/deep/10.zel", 32789,
         "added(one(deep) two) empty rec(A a b(x) new O'Brien) sales"},
    };
    for (const auto& step : steps) {
        if (step.recording)
            Record(step.recording);
        Scan();
        view.OnCommand(step.command);
        EXPECT_EQ(Describe(view.Roots()), step.tree) << step.command;
        ASSERT_NE(view.Tree()->currentItem(), nullptr);
        EXPECT_EQ(view.Tree()->currentItem()->text(0), QStringLiteral("x"));
        EXPECT_FALSE(ItemNamed("rec")->isExpanded());
        EXPECT_TRUE(ItemNamed("added")->isExpanded());
    }

    // A folder no longer watched goes with the scan that removes its calls.
    watched.erase(std::find(watched.begin(), watched.end(), dir.File("sales")));
    Scan();
    view.OnCommand(32950);
    EXPECT_EQ(Describe(view.Roots()), "added(one(deep) two) empty rec(A a b(x) new O'Brien)");

    // Logged off, the tree stays empty.
    view.Clear();
    ZelSecurity::Instance()->LogOff();
    view.OnCommand(32950);
    EXPECT_EQ(view.Tree()->topLevelItemCount(), 0);
}

// A double click opens all calls of the folder and below; a preset opens its time frame and
// direction, titled with the folder's name and the preset's title.
TEST_F(FileViewTest, DoubleClickAndPresetsOpenListsOfTheFolder) {
    LogIn("Sonnex", kAdminPassword);
    Refill();
    QTreeWidgetItem* sales = ItemNamed("sales");
    ASSERT_NE(sales, nullptr);
    view.Tree()->setCurrentItem(sales);
    QTest::mouseClick(view.Tree()->viewport(), Qt::LeftButton, {}, PointOf(sales));
    QTest::mouseDClick(view.Tree()->viewport(), Qt::LeftButton, {}, PointOf(sales));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].name, "sales - All Calls");
    EXPECT_EQ(opened[0].folders, std::vector<std::string>{dir.File("sales")});
    EXPECT_TRUE(opened[0].recursive);
    EXPECT_EQ(opened[0].timeFrameType, 0);

    QTreeWidgetItem* b = ItemNamed("b");
    std::unique_ptr<QMenu> menu(view.PrepareContextMenu(PointOf(b), false));
    EXPECT_EQ(view.Tree()->currentItem(), b);
    const struct {
        int command;
        const char* title;
        int direction;
        int type;
    } presets[] = {
        {33118, "sales - Outgoing Today ", 2, 2},
        {33111, "b - All Incoming Calls", 1, 0},
        {33134, "b - Last Month", 0, 7},
    };
    for (const auto& preset : presets) {
        if (preset.command == 33118)
            menu.reset(view.PrepareContextMenu(PointOf(sales), false));
        else
            menu.reset(view.PrepareContextMenu(PointOf(b), false));
        ASSERT_TRUE(view.RunCommand(preset.command));
        const ZelFilterConfig& filter = opened.back();
        EXPECT_EQ(filter.name, preset.title);
        EXPECT_EQ(filter.callDirection, preset.direction) << preset.command;
        EXPECT_EQ(filter.timeFrameType, preset.type) << preset.command;
        EXPECT_EQ(filter.timeFrameFrom, -1);
        EXPECT_TRUE(filter.recursive);
    }
    EXPECT_EQ(opened.back().folders, std::vector<std::string>{dir.File("rec/b")});
}

// The menu's presets act on the item that was right-clicked: a menu from the keyboard, or from
// a click beside the items, offers none of them. Watch folders are managed elsewhere.
TEST_F(FileViewTest, ContextMenuOffersPresetsOnlyForAClickedFolder) {
    LogIn("Sonnex", kAdminPassword);
    Refill();
    const auto enabled = [](QMenu* menu) {
        std::vector<std::pair<int, bool>> states;
        for (QAction* action : menu->actions()) {
            if (action->menu())
                for (QAction* entry : action->menu()->actions())
                    states.emplace_back(entry->data().toInt(), entry->isEnabled());
            else if (!action->isSeparator())
                states.emplace_back(action->data().toInt(), action->isEnabled());
        }
        return states;
    };
    const QPoint below(10, view.Tree()->viewport()->height() - 5);
    const struct {
        const char* what;
        QPoint point;
        bool keyboard;
        bool presets;
    } cases[] = {
        {"item", PointOf(ItemNamed("a")), false, true},
        {"keyboard", PointOf(ItemNamed("a")), true, false},
        {"beside the items", below, false, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(view.PrepareContextMenu(c.point, c.keyboard));
        const auto states = enabled(menu.get());
        ASSERT_EQ(states.size(), 27u);
        EXPECT_EQ(menu->defaultAction()->text(), QStringLiteral("More options...."));
        for (const auto& [command, on] : states) {
            const bool preset =
                command == CFileView::kMoreOptions ||
                (command >= CFileView::kFirstPreset && command <= CFileView::kLastPreset);
            EXPECT_EQ(on, preset && c.presets) << c.what << " " << command;
        }
        EXPECT_EQ(view.RunCommand(33113), c.presets) << c.what;
    }
    std::unique_ptr<QMenu> menu(view.PrepareContextMenu(PointOf(ItemNamed("a")), false));
    EXPECT_EQ(menu->actions()[2]->menu()->title(), QStringLiteral("All Calls"));
    EXPECT_EQ(menu->actions()[9]->menu()->title(), QStringLiteral("Last Month"));
}

// "More options...." opens the query dialog on the folder and its subfolders; confirming it
// opens the list of its filter, cancelling opens none.
TEST_F(FileViewTest, MoreOptionsAsksForAQueryOnTheFolder) {
    LogIn("Sonnex", kAdminPassword);
    Refill();
    ModalDriver driver;
    for (const bool confirm : {false, true}) {
        driver.Then([this, confirm](QWidget* modal) {
            auto* dialog = qobject_cast<QueryDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* folders = dialog->findChild<QListWidget*>(QStringLiteral("Folders"));
            ASSERT_EQ(folders->count(), 1);
            EXPECT_EQ(folders->item(0)->text().toStdString(), dir.File("rec/b"));
            EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("Recursive"))->isChecked());
            dialog->findChild<QComboBox*>(QStringLiteral("Direction"))->setCurrentIndex(2);
            if (confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        std::unique_ptr<QMenu> menu(view.PrepareContextMenu(PointOf(ItemNamed("b")), false));
        ASSERT_TRUE(view.RunCommand(CFileView::kMoreOptions));
        EXPECT_EQ(opened.size(), confirm ? 1u : 0u);
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].folders, std::vector<std::string>{dir.File("rec/b")});
    EXPECT_EQ(opened[0].callDirection, ZelFilterConfig::kOutgoing);
    EXPECT_TRUE(opened[0].recursive);
}

// A folder comes right before everything below it, whatever order the folders arrive in;
// repeats of the same folder go, however it is written.
TEST(FolderOrderTest, PutsEachFolderBeforeItsSubfoldersOnce) {
    const std::vector<std::string> arranged =
        folder_order::Arrange({"/r/a b", "/r/a/x", "/r/B", "/r/a", "/r/A/y", "/r/a-b", "/r/A",
                               "/r/a/", "/r//a/x/z", "/r", "/q"});
    EXPECT_EQ(arranged, (std::vector<std::string>{"/q", "/r", "/r/A", "/r/A/y", "/r/a", "/r/a/x",
                                                  "/r/a/x/z", "/r/a b", "/r/a-b", "/r/B"}));
}

}  // namespace
