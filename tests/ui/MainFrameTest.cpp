/*
 * Drives one main window through its public calls and actions and checks what follows: enabled
 * commands, visible panes, the page set-up, signals to panes, saved layouts and the status bar
 * hint. Each test gets a fresh fixture, which configures the process-wide security object with a
 * temporary folder, fills the pane slots with empty panes and installs the commands. After a login
 * or log-off the tests refresh the actions with UpdateCommands before they read or trigger them.
 * List commands travel from an action to the active sub-window, where FakeList records them.
 * Layout tests write the shared settings store to disk and load it again, so that the file itself
 * is tested.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <set>

#include "core/AppFolders.h"
#include "security/ZelPasswordHash.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "settings/SettingsStore.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"
#include "ui/CommandIds.h"
#include "ui/EmptyPane.h"
#include "ui/MainFrame.h"
#include "ui/MainFrameCommands.h"
#include "ui/OutputWnd.h"
#include "ui/ProblemsHint.h"
#include "ui/ProblemsTab.h"

namespace {

// A list window stand-in: takes the list commands it is given and counts what it ran.
class FakeList : public QLabel, public CommandTarget {
public:
    // The set is fixed for the life of the list, so a test decides at construction which commands
    // this window will offer.
    explicit FakeList(std::set<int> enabled) : m_enabled(std::move(enabled)) {}
    // Records the command without consulting m_enabled, so a disabled command that got this far
    // would show up in ran and break the comparison.
    bool RunCommand(int command) override {
        ran.push_back(command);
        return true;
    }
    bool IsCommandEnabled(int command) const override { return m_enabled.count(command) > 0; }
    std::vector<int> ran;

private:
    std::set<int> m_enabled;
};

// Builds a frame with panes and commands but nobody logged in; a test that needs rights logs in
// itself. The members are built before the constructor body runs, so the frame exists before the
// security object is configured.
class MainFrameTest : public ::testing::Test {
protected:
    static constexpr const char* kAdminPassword = "Adm1n-initial";
    static constexpr const char* kOperatorPassword = "0perator-initial";

    MainFrameTest() {
        // Each test has its own root, so the value set by the test before is overwritten (last
        // argument 1).
        setenv("SONNEX_DATA_ROOT", root.path().c_str(), 1);
        // Releasing first lets Configure start afresh with this test's folder, whatever an earlier
        // test in the same process left behind.
        ZelSecurity::Release();
        ZelSecurity::Configure({"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", kAdminPassword,
                                kOperatorPassword, root.path()});
        // Scores, mail and the bookmarks field only: no "Listen to calls".
        security()->AddOrUpdateUser({"carol",
                                     ZelPasswordHash::Hash("carol-pw"),
                                     ZelRight::kViewScores | ZelRight::kSendByEmail,
                                     {"Bookmark"},
                                     {}});
        // Every slot gets a pane built with the same text, so the different titles and object
        // names checked further down have to come from the frame.
        for (const CMainFrame::PaneRow& row : CMainFrame::Panes())
            frame.AddPane(row.id, new EmptyPane(QStringLiteral("pane"), &frame));
        // Each hook adds to a counter keyed by its command; a key that is not in the map yet
        // starts at 0, so the first run makes it 1.
        hooks.fileNew = [this] { ++ran[Command::FileNew]; };
        hooks.fileOpen = [this] { ++ran[Command::FileOpen]; };
        hooks.logIn = [this] { ++ran[Command::LogIn]; };
        hooks.logOff = [this] { ++ran[Command::LogOff]; };
        hooks.editSettings = [this] { ++ran[Command::EditSettings]; };
        hooks.manageUsers = [this] { ++ran[Command::ManageUsers]; };
        hooks.about = [this] { ++ran[Command::AppAbout]; };
        hooks.helpTopics = [this] { ++ran[Command::HelpFinder]; };
        hooks.newWindow = [this] { ++ran[Command::WindowNew]; };
        // Captures the fixture and not the flag's value, so a test can flip listActive later and
        // the next refresh gets the new answer.
        hooks.hasActiveList = [this] { return listActive; };
        // Comes after every hook is assigned, so it makes no difference whether the frame keeps a
        // copy or a reference.
        InstallFrameCommands(frame, hooks);
    }
    // The security object outlives the test, so the login must end here. The frame is a member and
    // is still alive while this body runs.
    ~MainFrameTest() override {
        security()->LogOff();
        ZelSecurity::Release();
    }

    static std::shared_ptr<ZelSecurity> security() { return ZelSecurity::Instance(); }

    // Refreshes the actions and then collects the enabled ones. Commands outside kChecked do not
    // appear in the result, so a new command has to be added there before the set comparisons can
    // notice it.
    std::set<int> EnabledCommands() {
        frame.UpdateCommands();
        std::set<int> enabled;
        for (int command : kChecked)
            if (frame.Action(command)->isEnabled())
                enabled.insert(command);
        return enabled;
    }

    // Also holds commands that no login below is expected to enable, such as FileSave, Search and
    // ViewReport: if one of them came on by mistake, the exact comparison would fail. Each id
    // needs an action in the frame, because EnabledCommands uses the pointer unchecked.
    static inline const std::vector<int> kChecked = {
        Command::FileNew,
        Command::FileOpen,
        Command::FileClose,
        Command::FileSave,
        Command::EditPaste,
        Command::EditCopy,
        Command::Search,
        Command::Query,
        Command::MailTo,
        Command::ViewFolders,
        Command::ViewCallLists,
        Command::ViewQueries,
        Command::ViewPlayer,
        Command::ViewBookmarks,
        Command::ViewScoreForms,
        Command::ViewScoreCalls,
        Command::ViewLogs,
        Command::ViewReport,
        Command::LogIn,
        Command::LogOff,
        Command::EditSettings,
        Command::ManageUsers,
        Command::EncryptionOptions,
        Command::ScoreConfiguration,
        Command::WindowManager,
        Command::AppExit,
        Command::AppAbout,
        Command::HelpFinder,
        Command::FilePrintSetup,
        Command::WindowNew,
    };

    // The order of these members matters: Qt needs the application before any widget, and
    // destruction runs backwards, so the frame goes while root and the application still exist.
    QApplication& app = TestApplication();
    TempDir root;
    CMainFrame frame;
    FrameCommandHooks hooks;
    std::map<int, int> ran;
    // What the hasActiveList hook answers. It is independent of the windows that are really in the
    // MDI area.
    bool listActive = false;
};

// Compares whole sets, so a command too many fails just like one too few. For carol the expected
// set has 5 commands that are on for everyone, 4 that come with a login, 2 views for every user
// and 2 of her own: 13.
TEST_F(MainFrameTest, CommandsFollowTheRightsOfWhoeverIsLoggedIn) {
    using namespace Command;
    // LogIn stays enabled after a login too, while LogOff is among the commands added for a
    // logged-in user.
    const std::set<int> always = {LogIn, WindowManager, AppExit, AppAbout, HelpFinder};
    const std::set<int> viewsOfEveryone = {ViewFolders, ViewQueries};
    struct Case {
        const char* user;
        const char* password;
        std::set<int> extra;  // besides the commands every logged-in user has
    };
    // MailTo is expected for nobody here, not even for carol with her right to send mail: the
    // frame has no sub-window in this test.
    const Case cases[] = {
        {"Sonnex",
         kAdminPassword,
         {ViewCallLists, ViewPlayer, ViewBookmarks, ViewScoreForms, ViewScoreCalls, ViewLogs,
          EditSettings, ManageUsers}},
        // Security logs, folders and every data field, but no listening or scoring.
        {"operator", kOperatorPassword, {ViewBookmarks, ViewLogs}},
        // The bookmarks pane goes with the data field that users are given for bookmarks.
        {"carol", "carol-pw", {ViewScoreCalls, ViewBookmarks}},
    };
    std::set<int> nobody = always;
    // The starting state, before any login.
    EXPECT_EQ(EnabledCommands(), nobody);
    for (const Case& c : cases) {
        ASSERT_TRUE(security()->Login(c.user, c.password)) << c.user;
        std::set<int> expected = always;
        expected.insert({FileNew, FileOpen, LogOff, FilePrintSetup});
        expected.insert(viewsOfEveryone.begin(), viewsOfEveryone.end());
        expected.insert(c.extra.begin(), c.extra.end());
        // listActive is false at this point, which is why WindowNew is not in the expected set.
        EXPECT_EQ(EnabledCommands(), expected) << c.user;
        // Another window on a list needs a list window that is active.
        listActive = true;
        EXPECT_TRUE(EnabledCommands().count(WindowNew)) << c.user;
        // Put back at once, or WindowNew would turn up in the next user's exact comparison.
        listActive = false;

        // The pane checks use isHidden and not isVisible: the frame is not shown in this test, so
        // isVisible would be false for every pane, while isHidden tells whether the pane itself
        // was hidden.
        ApplyRightsToPanes(frame);
        for (const auto& [command, pane] :
             std::map<int, int>{{ViewPlayer, CMainFrame::kPlayerPane},
                                {ViewCallLists, CMainFrame::kCallListsPane},
                                {ViewLogs, CMainFrame::kLogPane},
                                {ViewBookmarks, CMainFrame::kBookmarksPane},
                                {ViewScoreForms, CMainFrame::kScoreFormsPane},
                                {ViewScoreCalls, CMainFrame::kScoreCallsPane}})
            EXPECT_EQ(!frame.Pane(pane)->isHidden(), expected.count(command) > 0)
                << c.user << " pane " << pane;
        // Ends this login, so that each case starts from nobody.
        security()->LogOff();
    }
    // An active list is not enough for WindowNew: with nobody logged in the set must be the one
    // from the start.
    listActive = true;
    EXPECT_EQ(EnabledCommands(), nobody);
}

// The page set-up box works on the window's one printer: what is accepted there holds for the
// session, a cancelled box changes nothing.
TEST_F(MainFrameTest, PrintSetupKeepsThePageChosenForTheSession) {
    ASSERT_TRUE(security()->Login("Sonnex", kAdminPassword));
    frame.show();
    frame.UpdateCommands();
    ASSERT_TRUE(frame.Action(Command::FilePrintSetup)->isEnabled());
    // Kept so that the end of the test can check that the same printer object is still in use.
    QPrinter* printer = frame.SessionPrinter();
    ASSERT_NE(printer, nullptr);
    EXPECT_FALSE(frame.HasPageSetup());
    // Sets a known start, so that the result does not hang on the default page of the machine's
    // printer.
    printer->setPageOrientation(QPageLayout::Portrait);

    // Makes the function that will answer the box: it picks an orientation, then accepts or
    // cancels. Both values are captured by copy, since it runs after choose has returned.
    const auto choose = [](QString orientation, bool accept) {
        return [orientation, accept](QWidget* modal) {
            auto* dialog = qobject_cast<QPageSetupDialog*>(modal);
            // Any other modal window is closed, because trigger would otherwise keep waiting for
            // it.
            if (!dialog) {
                modal->close();
                return;
            }
            // Button texts can carry a mnemonic mark, so "&Landscape" is compared as "Landscape".
            // text() returns a copy, and the button keeps its mark.
            for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
                if (button->text().remove(QLatin1Char('&')) == orientation)
                    button->click();
            accept ? dialog->accept() : dialog->reject();
        };
    };
    ModalDriver driver;
    // The answer has to be queued before the trigger: a modal box holds up the triggering call
    // until somebody closes it.
    driver.Then(choose(QStringLiteral("Landscape"), false));
    frame.Action(Command::FilePrintSetup)->trigger();
    EXPECT_FALSE(frame.HasPageSetup());
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Portrait);

    driver.Then(choose(QStringLiteral("Landscape"), true));
    frame.Action(Command::FilePrintSetup)->trigger();
    // The same choice as before, now accepted, is what turns the flag on and changes the printer.
    EXPECT_TRUE(frame.HasPageSetup());
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);

    // The same printer again, as it was left: a cancelled change keeps the landscape page.
    driver.Then(choose(QStringLiteral("Portrait"), false));
    frame.Action(Command::FilePrintSetup)->trigger();
    EXPECT_EQ(frame.SessionPrinter(), printer);
    // Still true from the earlier acceptance; cancelling does not take it back.
    EXPECT_TRUE(frame.HasPageSetup());
    EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);

    // The command goes off with the login, although the page chosen in this session is still
    // there.
    security()->LogOff();
    frame.UpdateCommands();
    EXPECT_FALSE(frame.Action(Command::FilePrintSetup)->isEnabled());
}

TEST_F(MainFrameTest, ListCommandsGoToTheActiveListWindowOnly) {
    ASSERT_TRUE(security()->Login("Sonnex", kAdminPassword));
    frame.show();
    // Reports get consecutive ids from ReportFirst, so "Durations", the second one, is ReportFirst
    // + 1, the one report this list takes.
    frame.SetReports({QStringLiteral("Daily calls"), QStringLiteral("Durations")});
    auto* list = new FakeList({Command::EditCopy, Command::MailTo, Command::ReportFirst + 1});
    // The MDI area takes over the list and wraps it in a sub-window, so the test does not delete
    // it.
    QMdiSubWindow* window = frame.MdiArea()->addSubWindow(list);
    window->show();
    frame.MdiArea()->setActiveSubWindow(window);

    const std::set<int> enabled = EnabledCommands();
    EXPECT_TRUE(enabled.count(Command::EditCopy));
    EXPECT_TRUE(enabled.count(Command::MailTo));
    EXPECT_FALSE(enabled.count(Command::EditPaste));
    // FileClose is not in the list's set and is enabled all the same: it depends on there being a
    // window, not on what the list offers.
    EXPECT_TRUE(enabled.count(Command::FileClose));
    const QList<QAction*> reports = frame.ReportsMenu()->actions();
    // Stops the test on a wrong size, because the next lines index into the menu's actions.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_FALSE(reports[0]->isEnabled());
    EXPECT_TRUE(reports[1]->isEnabled());

    frame.Action(Command::EditCopy)->trigger();
    frame.Action(Command::EditPaste)->trigger();  // disabled: never reaches the list
    reports[1]->trigger();
    // Checks the order and the number of calls as well: the copy, then the report, and nothing for
    // the paste.
    EXPECT_EQ(list->ran, (std::vector<int>{Command::EditCopy, Command::ReportFirst + 1}));

    // Closing the window may delete the list, so list->ran has to be read before this line.
    frame.Action(Command::FileClose)->trigger();
    EXPECT_TRUE(frame.MdiArea()->subWindowList().isEmpty());
    // The same user is still logged in; EditCopy goes off because the window that offered it has
    // gone.
    EXPECT_FALSE(EnabledCommands().count(Command::EditCopy));
}

// Ctrl+S is the Save command, which goes to the active list; the Windows menu names each
// window as its tab does, a window without a title "(Untitled)".
TEST_F(MainFrameTest, CtrlSSavesTheActiveListAndTheWindowsMenuNamesEveryWindow) {
    ASSERT_TRUE(security()->Login("Sonnex", kAdminPassword));
    frame.show();
    frame.activateWindow();
    // Shortcuts work in the active window, so without activation the key presses below would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    auto* untitled = new FakeList({Command::FileSave});
    QMdiSubWindow* first = frame.MdiArea()->addSubWindow(untitled);
    first->show();
    // Offers no command at all, which makes Save unavailable while this window is the active one.
    auto* named = new FakeList({});
    QMdiSubWindow* second = frame.MdiArea()->addSubWindow(named);
    second->setWindowTitle(QStringLiteral("Night shift"));
    second->show();

    frame.MdiArea()->setActiveSubWindow(first);
    frame.UpdateCommands();
    EXPECT_EQ(frame.Action(Command::FileSave)->shortcut(), QKeySequence(QKeySequence::Save));
    untitled->setFocus();
    // The key goes to the list itself, but a QLabel does nothing with Ctrl+S; the entry in ran
    // comes by way of the frame's shortcut.
    QTest::keyClick(untitled, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(untitled->ran, std::vector<int>{Command::FileSave});
    frame.MdiArea()->setActiveSubWindow(second);  // this one has nothing to save
    named->setFocus();
    QTest::keyClick(named, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(named->ran.empty());

    auto* windows = frame.findChild<QMenu*>(QStringLiteral("WindowsMenu"));
    ASSERT_NE(windows, nullptr);
    // Sent by hand, so that whatever fills the menu on opening runs without a popup on the screen.
    emit windows->aboutToShow();
    QStringList entries;
    // Leaves out separators and the WindowNew entry, so that the window names remain. An entry
    // without data yields 0 from toInt.
    for (const QAction* entry : windows->actions())
        if (!entry->isSeparator() && entry->data().toInt() != Command::WindowNew)
            entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("(Untitled)"), QStringLiteral("Night shift")}));
}

// Traces the signal counts. The first path gives changed 1 and cleared 0, its repeat gives
// nothing, and the second path gives cleared 1 and changed 2. A notice that the recording itself
// changed makes changed 3.
TEST_F(MainFrameTest, PanesHearOfANewCurrentCallOnceAndNothingWhileClosing) {
    QSignalSpy changed(&frame, &CMainFrame::currentCallChanged);
    QSignalSpy cleared(&frame, &CMainFrame::currentCallCleared);
    QSignalSpy commands(&frame, &CMainFrame::paneCommand);

    frame.OnListCurrentCall(QStringLiteral("/calls/a.zel"));
    frame.OnListCurrentCall(QStringLiteral("/calls/a.zel"));  // the same call again
    EXPECT_EQ(changed.count(), 1);
    // There was no call before the first one, so there is nothing to clear.
    EXPECT_EQ(cleared.count(), 0);
    frame.OnListCurrentCall(QStringLiteral("/calls/b.zel"));
    EXPECT_EQ(cleared.count(), 1);  // the old call goes before the new one comes
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("/calls/b.zel"));
    EXPECT_EQ(frame.CurrentCallPath(), QStringLiteral("/calls/b.zel"));
    // The path is the current one, which OnListCurrentCall would ignore; this call sends the
    // signal again regardless.
    frame.NotifyRecordingChanged(QStringLiteral("/calls/b.zel"));
    EXPECT_EQ(changed.count(), 3);  // panes reload a recording that was changed

    frame.SendCommandToPanes(Command::DirScanEnd);
    EXPECT_EQ(commands.count(), 1);
    // From here both routes to the panes are silent: the counts stay at 1 command and 3 changes.
    frame.SetClosing(true);
    frame.SendCommandToPanes(Command::DirScanEnd);
    frame.OnListCurrentCall(QStringLiteral("/calls/c.zel"));
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(MainFrameTest, EachUserAndTheLoginScreenKeepTheirOwnLayout) {
    // Loads the same path that is read again after SaveShared, since the store is shared by the
    // whole process.
    SettingsStore::Shared().Load(GetDataFolder() + "/" + SettingsStore::kFileName);
    frame.show();
    QDockWidget* player = frame.Pane(CMainFrame::kPlayerPane);
    // The layouts are told apart by where the player is docked, so the starting side has to be
    // certain.
    ASSERT_EQ(frame.dockWidgetArea(player), Qt::BottomDockWidgetArea);

    // Must come before the player is moved: this is the arrangement that a user without a saved
    // layout gets later.
    frame.KeepDefaultLayout();
    frame.addDockWidget(Qt::TopDockWidgetArea, player);
    frame.SaveLayout(CMainFrame::WorkspaceSection("alice smith"));
    frame.addDockWidget(Qt::BottomDockWidgetArea, player);
    frame.HideAllPanes();
    // The empty user name is the login screen's section: player at the bottom and every pane
    // hidden.
    frame.SaveLayout(CMainFrame::WorkspaceSection(""));
    SettingsStore::SaveShared();
    // What another program start reads back.
    SettingsStore::Shared().Load(GetDataFolder() + "/" + SettingsStore::kFileName);

    EXPECT_TRUE(frame.LoadLayout(CMainFrame::WorkspaceSection("alice smith")));
    EXPECT_EQ(frame.dockWidgetArea(player), Qt::TopDockWidgetArea);
    // Her layout was saved before HideAllPanes, so loading it must also bring the pane back into
    // view.
    EXPECT_FALSE(player->isHidden());
    // Someone without a layout of their own gets the first one, not alice's.
    EXPECT_FALSE(frame.LoadLayout(CMainFrame::WorkspaceSection("bob")));
    // LoadLayout returned false for bob and still applied the default: the player moved from the
    // top back to the bottom.
    EXPECT_EQ(frame.dockWidgetArea(player), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame.LoadLayout(CMainFrame::WorkspaceSection("")));
    EXPECT_EQ(frame.dockWidgetArea(player), Qt::BottomDockWidgetArea);
    // The player's side cannot tell this layout from the default, as both have it at the bottom;
    // the hidden panes can.
    for (const CMainFrame::PaneRow& row : CMainFrame::Panes())
        EXPECT_TRUE(frame.Pane(row.id)->isHidden()) << row.id;
}

// The window comes back where it was, to the pixel: after a log-off and login (the window
// shown), and at the next start (a window not shown yet); also in the screen's top corner,
// which leaves no room above for a title bar.
TEST_F(MainFrameTest, TheWindowComesBackWhereItWas) {
    SettingsStore::Shared().Load(GetDataFolder() + "/" + SettingsStore::kFileName);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const std::string section = CMainFrame::WorkspaceSection("alice");
    // Where the window's frame is put, and its size.
    const QRect places[] = {{0, 0, 720, 500}, {0, 12, 720, 500}, {130, 90, 640, 480}};
    for (const QRect& place : places) {
        SCOPED_TRACE(place.y());
        // resize sets the area inside the window's frame, while move places the frame's outer
        // corner. With a title bar 30 high, a place at y = 90 gives a geometry that starts at y =
        // 120.
        frame.resize(place.size());
        frame.move(place.topLeft());
        // A window manager may move the window with a delay, so the geometry is taken once the
        // position has arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.pos() == place.topLeft(); }, 5000));
        const QRect kept = frame.geometry();
        frame.SaveLayout(section);
        SettingsStore::SaveShared();
        SettingsStore::Shared().Load(GetDataFolder() + "/" + SettingsStore::kFileName);

        // Moves and shrinks the window, so that position and size both have to be restored: 720 x
        // 500 becomes 700 x 490, 40 to the right and 30 down.
        frame.setGeometry(kept.translated(40, 30).adjusted(0, 0, -20, -10));
        frame.LoadLayout(section);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.geometry() == kept; }, 2000))
            << frame.geometry().y() << " for " << kept.y();

        // Plays the next program start: a new frame that loads the layout before it is first
        // shown.
        CMainFrame next;
        next.LoadLayout(section);
        next.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
        EXPECT_EQ(next.geometry(), kept) << next.geometry().y() << " for " << kept.y();
    }
}

TEST_F(MainFrameTest, PanesCarryTheirTitlesAndAreShownByTheirCommands) {
    const std::map<int, const char*> titles = {
        {CMainFrame::kFolderTreePane, "Calls Folders"},
        {CMainFrame::kLogPane, "Logs"},
        {CMainFrame::kPlayerPane, "Player"},
        {CMainFrame::kBookmarksPane, "Bookmarks"},
        {CMainFrame::kQueriesPane, "Queries"},
        {CMainFrame::kCallListsPane, "Call Lists"},
        {CMainFrame::kScoreFormsPane, "Scoring Forms"},
        {CMainFrame::kScoreCallsPane, "Score Calls"},
    };
    for (const auto& [id, title] : titles) {
        EXPECT_EQ(frame.Pane(id)->windowTitle().toStdString(), title);
        // QMainWindow finds docks in a saved state by object name, so these names must stay the
        // same for stored layouts to keep working.
        EXPECT_EQ(frame.Pane(id)->objectName().toStdString(), "Pane-" + std::to_string(id));
    }
    // A null pane is refused and the slot keeps the pane it had, which is used again below.
    EXPECT_FALSE(frame.AddPane(CMainFrame::kLogPane, nullptr));

    ASSERT_TRUE(security()->Login("Sonnex", kAdminPassword));
    frame.show();
    frame.HideAllPanes();
    // Needed after the login, because triggering an action that is still disabled does nothing.
    frame.UpdateCommands();
    frame.Action(Command::ViewLogs)->trigger();
    EXPECT_FALSE(frame.Pane(CMainFrame::kLogPane)->isHidden());
    EXPECT_TRUE(frame.Pane(CMainFrame::kPlayerPane)->isHidden());
}

// The status bar says how many recordings could not be read; a click on it brings the Logs pane
// forward at its "Problems" tab, for a user who may open that pane.
TEST_F(MainFrameTest, TheStatusBarHintOpensTheProblemsTab) {
    using Kind = ReadProblems::Kind;
    auto* logs = new COutputWnd(&frame);
    // The slot already holds the fixture's empty pane; a real logs pane is accepted in its place.
    ASSERT_TRUE(frame.AddPane(CMainFrame::kLogPane, logs));
    frame.resize(900, 600);
    frame.show();
    CProblemsHint& hint = *frame.ProblemsHint();
    EXPECT_FALSE(hint.isVisible());

    ReadProblems problems;
    // The first 4 are encrypted and the other 8 damaged; the hint adds both kinds up to 12.
    for (int i = 0; i < 12; ++i)
        problems.Found("/calls/" + std::to_string(i) + ".zel",
                       i < 4 ? Kind::kEncrypted : Kind::kDamaged, "Decryption error");
    problems.EndFullPass();
    frame.SetReadProblems(problems.Current());
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.text(), QStringLiteral("12 recordings could not be read"));
    // One SetReadProblems call on the frame feeds both the hint and the tab.
    EXPECT_EQ(logs->Problems()->List()->topLevelItemCount(), 12);

    // Without the right to the Logs pane the click leaves it as it was.
    logs->hide();
    // Starts from a different tab, so that a later switch to "Problems" can be seen.
    logs->Tabs()->setCurrentIndex(COutputWnd::kLogTab);
    frame.UpdateCommands();
    QTest::mouseClick(&hint, Qt::LeftButton);
    EXPECT_TRUE(logs->isHidden());

    ASSERT_TRUE(security()->Login("Sonnex", kAdminPassword));
    frame.UpdateCommands();
    QTest::mouseClick(&hint, Qt::LeftButton);
    EXPECT_FALSE(logs->isHidden());
    EXPECT_EQ(logs->Tabs()->currentIndex(), COutputWnd::kProblemsTab);

    // A pass holds just what was found since the last one ended: the 12 recordings are gone, and
    // the hint speaks of the folder instead.
    problems.Found("/gone", Kind::kMissingFolder, "No such file or directory");
    problems.EndFullPass();
    frame.SetReadProblems(problems.Current());
    EXPECT_EQ(hint.text(), QStringLiteral("1 watched folder is missing"));
    // A pass that found nothing hides the hint again.
    problems.EndFullPass();
    frame.SetReadProblems(problems.Current());
    EXPECT_FALSE(hint.isVisible());
}

}  // namespace
