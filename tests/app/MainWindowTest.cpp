#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/SonnexApp.h"
#include "app/UserGuide.h"
#include "audio/panes/AudioPlayerPane.h"
#include "audio/panes/AudioWaveCtrl.h"
#include "audio/panes/BookmarksPane.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "crypto/ZelKeyStore.h"
#include "direction/DirectionRules.h"
#include "index/ZelDBCache.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListColumns.h"
#include "lists/dialogs/QueryDlg.h"
#include "lists/panes/CallListsPane.h"
#include "lists/panes/ZelDBListView.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFile.h"
#include "report_module/ZelReportDoc.h"
#include "report_module/ZelReportFormControl.h"
#include "report_module/ZelReportRenderer.h"
#include "report_module/ZelReportView.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/panes/ScoreCallsPane.h"
#include "scoring/panes/ZelScoreFormCtrl.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"
#include "security/dialogs/EncryptionOptionsDlg.h"
#include "security/dialogs/LoginDlg.h"
#include "settings/SettingsStore.h"
#include "settings/XMLAppConfig.h"
#include "tests/index/IndexFixtures.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "ui/CommandIds.h"
#include "ui/FileView.h"
#include "ui/MainFrame.h"
#include "ui/OutputWnd.h"
#include "ui/PhoneNumbersPPage.h"
#include "ui/SettingsPropSheet.h"
#include "ui/ShortcutsPane.h"

namespace {

// The whole program on a fresh data root, driven through its windows: the first-start box,
// the login box and the offer of a new password are answered as a person would.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : MainWindowTest(std::string()) {}
    // `opened`: a file named on the command line, in the test's folder.
    explicit MainWindowTest(const std::string& opened) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("SONNEX_DATA_ROOT", root.path().c_str(), 1);
        const std::string runtime = root.path() + "/run";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("SONNEX_SOUND_OUTPUT", "null", 1);
        if (!opened.empty())
            arguments.push_back(root.path() + "/" + opened);
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(arguments.size());
        app = std::make_unique<CSonnexApp>(argc, argv.data());
    }

    // The next login box is answered with the user's initial password.
    void LogInAs(ModalDriver& driver, std::string user) {
        driver.Then([this, user](QWidget* modal) {
            auto* login = qobject_cast<LoginDlg*>(modal);
            ASSERT_NE(login, nullptr);
            const InstallSettings& install = app->Installation();
            login->UserNameEdit()->setText(QString::fromStdString(user));
            login->PasswordEdit()->setText(QString::fromStdString(
                user == "operator" ? install.InitialOperatorPassword()
                                   : install.InitialAdministratorPassword()));
            login->OkButton()->click();
        });
        // "Later" for the offer to replace the administrator's initial password.
        if (user != "operator")
            driver.Then([](QWidget* modal) { modal->close(); });
    }

    // Recordings call1.zel ... in a watched folder, indexed by the first scan.
    void WatchCalls(int count) {
        const std::string calls = root.path() + "/calls";
        CreateFolderChain(calls);
        for (int i = 1; i <= count; ++i)
            WriteRecording(calls + "/call" + std::to_string(i) + ".zel");
        CreateFolderChain(root.path() + "/Quillmoor/Sonnex/Configuration");
        WriteWholeFile(root.path() + "/Quillmoor/Sonnex/Configuration/global.xml",
                       "<Cache><Folders><Folder>" + calls + "</Folder></Folders></Cache>");
    }

    // Starts the program, closes the first-start box and logs in as the user.
    void StartAndLogInAs(ModalDriver& driver, const std::string& user) {
        driver.Then([](QWidget* firstStart) { firstStart->close(); });
        LogInAs(driver, user);
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(QTest::qWaitFor([this] { return app->IsUserLoggedIn(); }, 30000));
    }

    bool Visible(int pane) const { return !frame()->Pane(pane)->isHidden(); }
    CMainFrame* frame() const { return app->MainFrame(); }

    // A key as a person presses it: to whatever has the keyboard focus in the window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A key that no shortcut takes may open a menu (Space on a button): it is closed again,
        // so that the test goes on to fail instead of waiting in it.
        QTimer::singleShot(1000, frame(), [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : frame(), key, modifiers);
    }
    AudioPlayerPane* player() const {
        return static_cast<AudioPlayerPane*>(frame()->Pane(CMainFrame::kPlayerPane));
    }
    bool PlayerIs(PlaybackEngine::State state) const {
        return QTest::qWaitFor([&] { return player()->Engine()->GetState() == state; }, 10000);
    }
    bool FocusInPlayer() const {
        return QApplication::focusWidget() && player()->isAncestorOf(QApplication::focusWidget());
    }

    TempDir root;
    std::vector<std::string> arguments{"sonnex"};
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<CSonnexApp> app;
};

TEST_F(MainWindowTest, LoginLogOffAndLoginAgainShowEachUserTheirRightsAndLayout) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));

    // The administrator sees every pane the rights allow, and moves the player to the top.
    for (int pane : {CMainFrame::kPlayerPane, CMainFrame::kLogPane, CMainFrame::kBookmarksPane,
                     CMainFrame::kScoreCallsPane, CMainFrame::kFolderTreePane})
        EXPECT_TRUE(Visible(pane)) << pane;
    QDockWidget* player = frame()->Pane(CMainFrame::kPlayerPane);
    frame()->addDockWidget(Qt::TopDockWidgetArea, player);
    frame()->Action(Command::FileNew)->trigger();
    ASSERT_EQ(frame()->MdiArea()->subWindowList().size(), 1);
    // A new list is empty, to be filled by pasting.
    auto* fresh = qobject_cast<ZelDBListView*>(frame()->MdiArea()->subWindowList()[0]->widget());
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([fresh] { return !fresh->Document()->IsBuilding(); }, 10000));
    EXPECT_EQ(fresh->Document()->GetCallCount(), 0);

    // Index notices reach the panes: the folder tree shows a folder watched meanwhile.
    QSignalSpy commands(frame(), &CMainFrame::paneCommand);
    app->GlobalSettings().PutList("Cache.Folders", "Folder", {root.path() + "/calls"});
    app->OnIndexNotification(ZelDBCache::kFullScanEnd);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.first().at(0).toInt(), Command::DirScanEnd);
    auto* tree = static_cast<CFileView*>(frame()->Pane(CMainFrame::kFolderTreePane))->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("calls"));

    // The panes follow the list's current call: the player, the bookmarks and the file log.
    const std::string call = root.path() + "/call.zel";
    TestCall recorded;
    recorded.bookmarks = {{"greeting", 800, 4000}, {"order", 4000, 7000}};
    WriteRecording(call, recorded);
    frame()->OnListCurrentCall(QString::fromStdString(call));
    auto* bookmarks = static_cast<BookmarksPane*>(frame()->Pane(CMainFrame::kBookmarksPane));
    ASSERT_EQ(bookmarks->List()->topLevelItemCount(), 2);
    EXPECT_EQ(bookmarks->List()->topLevelItem(1)->text(0), QStringLiteral("order"));
    auto* log = static_cast<COutputWnd*>(frame()->Pane(CMainFrame::kLogPane));
    EXPECT_EQ(log->CurrentPath().toStdString(), call);
    EXPECT_TRUE(log->SecurityLogAllowed());

    // The operator may neither listen nor score: no player, no lists, no score panes.
    LogInAs(driver, "operator");
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "operator");
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());
    for (int pane : {CMainFrame::kPlayerPane, CMainFrame::kCallListsPane,
                     CMainFrame::kScoreFormsPane, CMainFrame::kScoreCallsPane})
        EXPECT_FALSE(Visible(pane)) << pane;
    EXPECT_TRUE(Visible(CMainFrame::kLogPane));
    frame()->UpdateCommands();
    EXPECT_FALSE(frame()->Action(Command::ViewPlayer)->isEnabled());
    EXPECT_TRUE(frame()->Action(Command::LogOff)->isEnabled());

    // Back as the administrator: the player is where the administrator left it.
    LogInAs(driver, "Sonnex");
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "Sonnex");
    EXPECT_TRUE(Visible(CMainFrame::kPlayerPane));
    EXPECT_EQ(frame()->dockWidgetArea(player), Qt::TopDockWidgetArea);
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());

    // Closing while logged in keeps the layout for the next start.
    frame()->addDockWidget(Qt::BottomDockWidgetArea, player);
    frame()->close();
    const std::string saved = ReadWholeFile(GetDataFolder() + "/ui-config.xml");
    EXPECT_NE(saved.find("<Sonnex>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<operator>"), std::string::npos) << saved;
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// The lists the program opens for a user leave out the fields that user may not see, the
// administrator's show them.
TEST_F(MainWindowTest, ListsOpenedForAUserLeaveOutTheFieldsTheUserMayNotSee) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    std::vector<std::string> seen;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        if (field.key != zel_field::kCallerId)
            seen.push_back(field.key);
    const std::string password = "Pw-clerk-41";
    ASSERT_TRUE(ZelSecurity::Instance()->AddOrUpdateUser(
        {"clerk", password, ZelRight::kListenToCalls | ZelRight::kFullFolderAccess, seen, {}}));

    const auto newList = [this] {
        frame()->Action(Command::FileNew)->trigger();
        const auto windows = frame()->MdiArea()->subWindowList();
        EXPECT_EQ(windows.size(), 1);
        return windows.isEmpty() ? nullptr : qobject_cast<ZelDBListView*>(windows[0]->widget());
    };
    const ZelDBListView* own = newList();
    ASSERT_NE(own, nullptr);
    EXPECT_GE(own->Model()->SectionOf(list_columns::kCallerId), 0);

    driver.Then([password](QWidget* modal) {
        auto* login = qobject_cast<LoginDlg*>(modal);
        ASSERT_NE(login, nullptr);
        login->UserNameEdit()->setText(QStringLiteral("clerk"));
        login->PasswordEdit()->setText(QString::fromStdString(password));
        login->OkButton()->click();
    });
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "clerk");
    const ZelDBListView* clerks = newList();
    ASSERT_NE(clerks, nullptr);
    EXPECT_TRUE(clerks->Model()->IsHidden(list_columns::kCallerId));
    EXPECT_EQ(clerks->Model()->SectionOf(list_columns::kCallerId), -1);
    EXPECT_GE(clerks->Model()->SectionOf(list_columns::kCallTime), 0);
    EXPECT_FALSE(clerks->Document()->FieldAccess().Sees(zel_field::kCallerId));
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// Each user's score grid keeps the question column's width and the column order they left at
// log-off; another user starts from their own (here: the defaults).
TEST_F(MainWindowTest, TheScoreGridsColumnsAreEachUsersOwn) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    auto* pane = qobject_cast<ScoreCallsPane*>(frame()->Pane(CMainFrame::kScoreCallsPane));
    ASSERT_NE(pane, nullptr);
    ZelScoreFormCtrl* grid = pane->Grid();
    QHeaderView* header = grid->horizontalHeader();
    auto order = [header] {
        std::vector<int> columns;
        for (int visual = 0; visual < header->count(); ++visual)
            columns.push_back(header->logicalIndex(visual));
        return columns;
    };
    const std::vector<int> unmoved = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(order(), unmoved);
    header->resizeSection(ZelScoreFormCtrl::kQuestion, 260);
    header->moveSection(header->visualIndex(ZelScoreFormCtrl::kPoints), 1);
    const std::vector<int> moved = {0, 4, 1, 2, 3, 5};
    ASSERT_EQ(order(), moved);
    const std::string adminConfig = XMLAppConfig::DefaultPath();

    LogInAs(driver, "operator");
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "operator");
    EXPECT_EQ(grid->columnWidth(ZelScoreFormCtrl::kQuestion), 100);  // the default
    EXPECT_EQ(order(), unmoved);
    const std::string stored = ReadWholeFile(adminConfig);
    EXPECT_NE(stored.find("260"), std::string::npos) << stored;

    LogInAs(driver, "Sonnex");
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "Sonnex");
    EXPECT_EQ(grid->columnWidth(ZelScoreFormCtrl::kQuestion), 260);
    EXPECT_EQ(order(), moved);
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// Log-off and exit first ask about what would be lost: answers not stored, then each list
// changed since it was opened ("Save changes to ...?"); Cancel keeps the user where they were.
// The next user finds the score pane without the last user's call, form or answers.
TEST_F(MainWindowTest, LogOffAsksForChangedListsAndLeavesTheScorePaneEmpty) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));

    auto* pane = qobject_cast<ScoreCallsPane*>(frame()->Pane(CMainFrame::kScoreCallsPane));
    ASSERT_NE(pane, nullptr);
    const std::string call = root.path() + "/call.zel";
    WriteRecording(call);
    ZelScoreForm form;
    form.GetQuestions() = {std::make_shared<ZelScoreQuestion>("Greeting", 0, 2)};
    const std::string formPath = root.path() + "/Quality.Form";
    ASSERT_TRUE(zelscore::SaveScoreForm(formPath, form));
    ZelFilterConfig filter;
    filter.name = "Night shift";
    CSonnexDoc* list = app->OpenCallList(filter, true);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
    EXPECT_FALSE(list->IsModified());  // as just opened
    list->Crop(list->GetListTable());
    ASSERT_TRUE(list->IsModified());

    ASSERT_TRUE(pane->Session()->ShowCall(call));
    ASSERT_TRUE(pane->Session()->OpenTemplate(formPath));
    ASSERT_TRUE(pane->Session()->SetAnswer(0, 0));
    ASSERT_EQ(pane->Grid()->rowCount(), 1);
    const QString question = QStringLiteral("Save changes to \"Night shift\"?");

    // Exit: the answers are dropped, the list is kept, and so is the window.
    driver.Answer(QMessageBox::No);
    driver.Answer(QMessageBox::Cancel);
    frame()->close();
    ASSERT_GE(driver.texts.size(), 2);
    EXPECT_EQ(driver.texts.last(), question);
    EXPECT_FALSE(frame()->IsClosing());
    EXPECT_TRUE(app->IsUserLoggedIn());

    // Log off: cancelled, then with the changes discarded.
    driver.Answer(QMessageBox::Cancel);
    frame()->Action(Command::LogOff)->trigger();
    EXPECT_EQ(driver.texts.last(), question);
    EXPECT_EQ(ZelSecurity::Instance()->CurrentUserName(), "Sonnex");
    EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 1);

    driver.Answer(QMessageBox::Discard);
    LogInAs(driver, "operator");
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "operator");
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(pane->Session()->CurrentPath().empty());
    EXPECT_EQ(pane->Session()->Page(), nullptr);
    EXPECT_EQ(pane->Session()->Template(), nullptr);
    EXPECT_EQ(pane->Grid()->rowCount(), 0);
    EXPECT_EQ(pane->TitleList()->count(), 0);
    EXPECT_FALSE(pane->Session()->IsEnabled(ScoreCallsSession::kNextCall));
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// The saved-items panes open their items as list windows: a saved list through the call-list
// document type, a saved query as a new list of its filter.
TEST_F(MainWindowTest, SavedListsAndSavedQueriesOpenListWindowsFromTheirPanes) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));

    auto* lists = qobject_cast<CallListsPane*>(frame()->Pane(CMainFrame::kCallListsPane));
    auto* queries = qobject_cast<ShortcutsPane*>(frame()->Pane(CMainFrame::kQueriesPane));
    ASSERT_NE(lists, nullptr);
    ASSERT_NE(queries, nullptr);
    EXPECT_EQ(lists->Root(), GetDataFolder() + "/Lists");
    EXPECT_EQ(queries->Root(), GetDataFolder() + "/Shortcuts");

    ASSERT_TRUE(SaveFileList({root.path() + "/gone.zel"}, lists->Root() + "/Night shift.zll"));
    lists->Refresh();
    lists->Select({0});
    // Its one recording is not indexed: the user is told, and the list opens empty.
    driver.Then([](QWidget* told) { told->close(); });
    lists->RunCommand(FolderListPane::kOpen);
    ASSERT_EQ(frame()->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame()->MdiArea()->subWindowList().first()->windowTitle(),
              QStringLiteral("Night shift"));
    ASSERT_FALSE(driver.texts.isEmpty());
    EXPECT_TRUE(driver.texts.last().startsWith(QStringLiteral("1 of the 1 calls")))
        << driver.texts.last().toStdString();

    // A saved list dragged from the pane onto the window opens there too.
    std::unique_ptr<QMimeData> dragged(lists->MakeDragData());
    ASSERT_TRUE(dragged);
    driver.Then([](QWidget* told) { told->close(); });
    // The drop goes where the drag entered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, dragged.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(frame(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame(), &drop);
    ASSERT_EQ(frame()->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(frame()->MdiArea()->subWindowList().last()->windowTitle(),
              QStringLiteral("Night shift"));
    frame()->MdiArea()->subWindowList().last()->close();
    QApplication::processEvents();

    ZelFilterConfig incoming;
    incoming.callDirection = ZelFilterConfig::kIncoming;
    ASSERT_TRUE(incoming.Save(queries->Root() + "/Incoming.xml"));
    queries->Refresh();
    queries->Select({0});
    queries->RunCommand(FolderListPane::kExecute);
    ASSERT_EQ(frame()->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(frame()->MdiArea()->subWindowList().last()->windowTitle(),
              QStringLiteral("Incoming"));
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// The default reports are there after the first start; a list's report and a report file
// each open a report window of the module's template, the second of the program.
TEST_F(MainWindowTest, ReportsOpenFromAListAndFromAReportFile) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));

    ASSERT_NE(app->ReportTemplate(), nullptr);
    EXPECT_EQ(app->ReportTemplate(), app->GetDocTemplate(1));
    EXPECT_EQ(app->CallListTemplate(), app->GetDocTemplate(0));
    int perDay = -1;
    for (size_t i = 0; i < app->ReportList().size(); ++i)
        if (app->ReportList()[i].title == QStringLiteral("Calls per Day"))
            perDay = static_cast<int>(i);
    ASSERT_EQ(app->ReportList().size(), 6u);
    ASSERT_GE(perDay, 0);

    ZelFilterConfig all;
    all.name = "All Calls";
    CSonnexDoc* list = app->OpenCallList(all);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
    auto* view =
        qobject_cast<ZelDBListView*>(frame()->MdiArea()->subWindowList().first()->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->RunCommand(Command::ReportFirst + perDay));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return frame()->MdiArea()->subWindowList().size() == 2; }, 30000));
    QMdiSubWindow* report = frame()->MdiArea()->subWindowList().last();
    EXPECT_EQ(report->windowTitle(), QStringLiteral("All Calls - Report: Calls per Day"));
    auto* reportView = qobject_cast<ZelReportView*>(report->widget());
    ASSERT_NE(reportView, nullptr);
    ASSERT_NE(reportView->Control(), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([reportView] { return !reportView->Control()->IsLoading(); }, 30000));
    ASSERT_NE(reportView->Control()->Renderer(), nullptr);
    EXPECT_TRUE(reportView->Control()->Renderer()->Error().isEmpty())
        << reportView->Control()->Renderer()->Error().toStdString();
    EXPECT_EQ(reportView->Control()->Renderer()->Title(), QStringLiteral("Calls per Day"));

    // The close-file command leaves a report window open; its frame closes it.
    frame()->MdiArea()->setActiveSubWindow(report);
    ASSERT_NE(frame()->Action(Command::FileClose), nullptr);
    frame()->Action(Command::FileClose)->trigger();
    EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 2);
    // The same command closes a list window.
    frame()->MdiArea()->setActiveSubWindow(frame()->MdiArea()->subWindowList().first());
    frame()->Action(Command::FileClose)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(frame()->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame()->MdiArea()->subWindowList().first(), report);

    // A report file opened by itself, and not run over any calls, is titled by its file name.
    const QString perDayFile = app->ReportList()[static_cast<size_t>(perDay)].path;
    driver.Answer(QMessageBox::No);
    app->OpenDocumentByType(perDayFile);
    ASSERT_EQ(frame()->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(frame()->MdiArea()->subWindowList().last()->windowTitle(),
              QStringLiteral("Calls per Day.rpt"));
    ASSERT_FALSE(driver.texts.isEmpty());
    EXPECT_TRUE(driver.texts.last().contains(QStringLiteral("over all calls?")))
        << driver.texts.last().toStdString();
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// The report window of the newest report, once its pages are built; nullptr when none came.
ZelReportView* NewReport(CMainFrame* frame, int windows) {
    if (!QTest::qWaitFor([&] { return frame->MdiArea()->subWindowList().size() == windows; },
                         30000))
        return nullptr;
    auto* view = qobject_cast<ZelReportView*>(frame->MdiArea()->subWindowList().last()->widget());
    if (!view || !view->Control() ||
        !QTest::qWaitFor([view] { return view->Control()->Renderer() != nullptr; }, 30000))
        return nullptr;
    return view;
}

// A report file opened by itself offers to run over the current list's calls, or over all calls
// when no list is open, and then shows them as a list's report would.
TEST_F(MainWindowTest, AReportFileRunsOverTheCurrentListOrAllCallsWhenAskedTo) {
    WatchCalls(3);
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    const QString file = QString::fromStdString(GetDataFolder() + "/Reports/Call List.rpt");
    ASSERT_TRUE(QFileInfo::exists(file));

    // Over all calls: no list is open.
    driver.Answer(QMessageBox::Yes);
    app->OpenDocumentByType(file);
    ZelReportView* all = NewReport(frame(), 1);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(driver.texts.last().contains(QStringLiteral("\"Call List.rpt\" over all calls?")))
        << driver.texts.last().toStdString();
    EXPECT_TRUE(all->Control()->Renderer()->Error().isEmpty())
        << all->Control()->Renderer()->Error().toStdString();
    EXPECT_EQ(all->parentWidget()->windowTitle(), QStringLiteral("All Calls - Report: Call List"));
    EXPECT_FALSE(all->GetDocument()->GetConnectionString().isEmpty());

    // Over the current list, of one call.
    ZelFilterConfig one;
    one.name = "Morning";
    one.fileMask = "call1.zel";
    CSonnexDoc* list = app->OpenCallList(one);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
    ASSERT_EQ(list->GetCallCount(), 1);
    driver.Answer(QMessageBox::Yes);
    app->OpenDocumentByType(file);
    ZelReportView* morning = NewReport(frame(), 3);
    ASSERT_NE(morning, nullptr);
    EXPECT_TRUE(driver.texts.last().contains(QStringLiteral("of the list \"Morning\"?")))
        << driver.texts.last().toStdString();
    EXPECT_EQ(morning->parentWidget()->windowTitle(),
              QStringLiteral("Morning - Report: Call List"));
    EXPECT_TRUE(morning->Control()->Renderer()->Error().isEmpty())
        << morning->Control()->Renderer()->Error().toStdString();
    EXPECT_NE(morning->GetDocument()->GetConnectionString(),
              all->GetDocument()->GetConnectionString());
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// "New Window" shows the active list once more: one document, each window sorted and scrolled
// on its own, told apart in the Windows menu; the list stays while any of its windows is open.
TEST_F(MainWindowTest, NewWindowShowsTheActiveListAgainUntilItsLastWindowCloses) {
    WatchCalls(3);
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    QMdiArea* area = frame()->MdiArea();
    frame()->UpdateCommands();
    EXPECT_FALSE(frame()->Action(Command::WindowNew)->isEnabled());  // no list window

    ZelFilterConfig all;
    all.name = "All Calls";
    CSonnexDoc* list = app->OpenCallList(all);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
    ASSERT_EQ(list->GetCallCount(), 3);
    QMdiSubWindow* first = area->subWindowList().first();
    area->setActiveSubWindow(first);
    frame()->UpdateCommands();
    ASSERT_TRUE(frame()->Action(Command::WindowNew)->isEnabled());
    frame()->Action(Command::WindowNew)->trigger();
    ASSERT_EQ(area->subWindowList().size(), 2);
    QMdiSubWindow* second = area->subWindowList().last();
    auto* again = qobject_cast<ZelDBListView*>(second->widget());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Document(), list);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("All Calls:1"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("All Calls:2"));
    ASSERT_TRUE(QTest::qWaitFor([again] { return again->Model()->rowCount() == 3; }, 30000));

    auto* windows = frame()->findChild<QMenu*>(QStringLiteral("WindowsMenu"));
    ASSERT_NE(windows, nullptr);
    emit windows->aboutToShow();
    QStringList entries;
    for (const QAction* entry : windows->actions())
        if (!entry->isSeparator())
            entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("All Calls:1"), QStringLiteral("All Calls:2"),
                                    QStringLiteral("&New Window")}));

    // A call removed in one window is gone from the other.
    auto* firstView = qobject_cast<ZelDBListView*>(first->widget());
    int column = 0;
    while (again->Model()->flags(again->Model()->index(0, column)) & Qt::ItemIsEditable)
        ++column;
    QTest::mouseClick(again->viewport(), Qt::LeftButton, {},
                      again->visualRect(again->Model()->index(0, column)).center());
    ASSERT_TRUE(again->RunCommand(Command::EditClear));
    ASSERT_TRUE(
        QTest::qWaitFor([firstView] { return firstView->Model()->rowCount() == 2; }, 30000));

    // A third window; then the first and the last go, and the list stays with the one left,
    // under its own name again.
    area->setActiveSubWindow(second);
    frame()->UpdateCommands();
    frame()->Action(Command::WindowNew)->trigger();
    ASSERT_EQ(area->subWindowList().size(), 3);
    QMdiSubWindow* third = area->subWindowList().last();
    EXPECT_EQ(third->windowTitle(), QStringLiteral("All Calls:3"));
    first->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [third] { return third->windowTitle() == QStringLiteral("All Calls:2"); }, 10000));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("All Calls:1"));
    third->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->subWindowList().size() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [second] { return second->windowTitle() == QStringLiteral("All Calls"); }, 10000));
    EXPECT_EQ(again->Document(), list);
    EXPECT_EQ(list->GetCallCount(), 2);
    again->Document()->Refresh();
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
    EXPECT_EQ(list->GetCallCount(), 3);
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// A bookmark added in the player shows at once in every list window that holds the call, not
// only in the first list: two lists over the same call, each in a window of its own.
TEST_F(MainWindowTest, ABookmarkShowsInEveryListWindowThatHoldsTheCall) {
    WatchCalls(3);
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));

    ZelFilterConfig all;
    all.name = "All Calls";
    ZelFilterConfig one;
    one.name = "Second call";
    one.fileMask = "call2.zel";
    std::vector<ZelDBListView*> views;
    for (const ZelFilterConfig& filter : {all, one}) {
        CSonnexDoc* list = app->OpenCallList(filter);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
        views.push_back(
            qobject_cast<ZelDBListView*>(frame()->MdiArea()->subWindowList().last()->widget()));
        ASSERT_NE(views.back(), nullptr);
        ZelDBListModel* model = views.back()->Model();
        ASSERT_TRUE(QTest::qWaitFor([model] { return !model->IsBusy(); }, 30000));
    }
    ASSERT_EQ(views[0]->Model()->rowCount(), 3);
    ASSERT_EQ(views[1]->Model()->rowCount(), 1);
    // The call's row in a list, and the icon its Bookmarks cell shows (read as painted).
    const auto rowOf = [](ZelDBListView* view) {
        ZelDBListModel* model = view->Model();
        model->CacheCalls(0, model->rowCount() - 1);  // the rows a window paints, kept as read
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->GetItemText(row, list_columns::kFileName) == "call2.zel")
                return row;
        return -1;
    };
    const auto icon = [&rowOf](ZelDBListView* view) {
        ZelDBListModel* model = view->Model();
        return model->index(rowOf(view), model->SectionOf(list_columns::kBookmarks))
            .data(ZelDBListModel::ImageRole)
            .toInt();
    };
    for (ZelDBListView* view : views) {
        ASSERT_GE(rowOf(view), 0);
        EXPECT_NE(icon(view), ZelDBListModel::kBookmarksImage);
    }

    // The call becomes current in the second list; the player loads it and bookmarks a stretch.
    auto* player = qobject_cast<AudioPlayerPane*>(frame()->Pane(CMainFrame::kPlayerPane));
    ASSERT_NE(player, nullptr);
    QSignalSpy loaded(player, &AudioPlayerPane::CallLoaded);
    views[1]->Model()->SetCurrentItem(rowOf(views[1]));
    const std::string path = views[1]->Model()->GetCurrentPath();
    frame()->OnListCurrentCall(QString::fromStdString(path));
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    ASSERT_TRUE(loaded.last().at(1).toBool());
    player->Wave()->SetSelection(800, 4000);
    driver.Then([](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        input->setTextValue(QStringLiteral("call back"));
        input->accept();
    });
    player->RunCommand(AudioPlayerPane::kAddBookmark);
    {
        ZelFile recording;
        std::vector<Bookmark> stored;
        ASSERT_TRUE(recording.Open(path));
        ASSERT_TRUE(recording.GetBookmarks(stored));
        ASSERT_EQ(stored.size(), 1u);
    }
    for (ZelDBListView* view : views)
        EXPECT_EQ(icon(view), ZelDBListModel::kBookmarksImage)
            << view->Document()->GetTitle().toStdString();
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// The page set-up chosen in the main window is the page the next print preview shows.
TEST_F(MainWindowTest, PrintSetupHoldsForTheNextPrintPreviewOfAReport) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    driver.Answer(QMessageBox::Yes);  // over all calls
    app->OpenDocumentByType(QString::fromStdString(GetDataFolder() + "/Reports/Calls per Day.rpt"));
    ZelReportView* report = NewReport(frame(), 1);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->Control()->Renderer()->PageLayout().orientation(), QPageLayout::Portrait);

    frame()->UpdateCommands();
    ASSERT_TRUE(frame()->Action(Command::FilePrintSetup)->isEnabled());
    driver.Then([](QWidget* modal) {
        auto* dialog = qobject_cast<QPageSetupDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Landscape"))
                button->click();
        dialog->accept();
    });
    frame()->Action(Command::FilePrintSetup)->trigger();

    std::optional<QPageLayout::Orientation> previewed;
    driver.Then([&previewed, this](QWidget* modal) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
        if (preview && preview->printer() == frame()->SessionPrinter())
            previewed = preview->printer()->pageLayout().orientation();
        modal->close();
    });
    frame()->MdiArea()->setActiveSubWindow(frame()->MdiArea()->subWindowList().first());
    frame()->UpdateCommands();
    ASSERT_TRUE(frame()->Action(Command::FilePrintPreview)->isEnabled());
    frame()->Action(Command::FilePrintPreview)->trigger();
    ASSERT_TRUE(previewed.has_value());
    EXPECT_EQ(*previewed, QPageLayout::Landscape);
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// Help Topics hands the guide that comes with the program to the desktop's opener, and tells the
// person when no browser took it or there is no opener at all.
TEST_F(MainWindowTest, HelpTopicsShowsTheUserGuideOrSaysWhyNot) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    frame()->UpdateCommands();
    ASSERT_TRUE(frame()->Action(Command::HelpFinder)->isEnabled());

    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    struct Case {
        const char* name;
        int exitStatus;  // of the stand-in opener; -1: there is none
        bool told;
    };
    const Case cases[] = {{"shown", 0, false}, {"no-browser", 3, true}, {"no-opener", -1, true}};
    for (const Case& c : cases) {
        const std::string folder = root.path() + "/" + c.name;
        CreateFolderChain(folder);
        const std::string opened = folder + "/opened.txt";
        if (c.exitStatus >= 0) {
            const std::string script = folder + "/xdg-open";
            WriteWholeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened + "'\nexit " +
                                       std::to_string(c.exitStatus) + "\n");
            chmod(script.c_str(), 0755);
        }
        setenv("PATH", (c.exitStatus >= 0 ? folder + ":" + path : folder).c_str(), 1);
        const qsizetype told = driver.texts.size();
        frame()->Action(Command::HelpFinder)->trigger();
        if (c.told) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return driver.texts.size() > told; }, 10000))
                << c.name;
            EXPECT_TRUE(driver.texts.last().contains(QStringLiteral("could not be shown")))
                << driver.texts.last().toStdString();
            EXPECT_TRUE(driver.texts.last().contains(QStringLiteral("user-guide.html")));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadWholeFile(opened).empty(); }, 10000));
            const std::string guide =
                ReadWholeFile(opened).substr(0, ReadWholeFile(opened).find('\n'));
            EXPECT_EQ(QFileInfo(QString::fromStdString(guide)).fileName(),
                      QStringLiteral("user-guide.html"));
            EXPECT_NE(ReadWholeFile(guide).find("<title>Sonnex User Guide</title>"),
                      std::string::npos)
                << guide;
            QTest::qWait(200);
            EXPECT_EQ(driver.texts.size(), told) << driver.texts.last().toStdString();
        }
    }
    setenv("PATH", path.c_str(), 1);
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// An installed program finds the guide below its own prefix, wherever that is.
TEST(UserGuide, IsFoundBelowTheInstalledProgramsPrefix) {
    TempDir prefix;
    const QString bin = QString::fromStdString(prefix.path() + "/bin");
    const QString help = QString::fromStdString(prefix.path() + "/share/sonnex/help");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(help));
    const QString installed = help + QStringLiteral("/user-guide.html");
    WriteWholeFile(installed.toStdString(), "<html></html>");
    EXPECT_EQ(user_guide::Find(bin), installed);
    // A program run from the build tree takes the build tree's copy.
    const QString built = user_guide::Find(QString::fromStdString(prefix.path() + "/elsewhere"));
    EXPECT_NE(built, installed);
    EXPECT_TRUE(QFileInfo(built).isFile()) << built.toStdString();
}

bool NorthAmericanRules() {
    for (const DirectionRule& rule : GlobalDirectionRules::Copy())
        if (rule.kind == kRuleNumberPlanOutgoing)
            return true;
    return false;
}

// "Query" asks for a filter, starting in the watched folders, and opens a list of it.
TEST_F(MainWindowTest, QueryOpensAListOfTheFilterAsked) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    const std::string calls = root.path() + "/calls";
    app->GlobalSettings().PutList("Cache.Folders", "Folder", {calls});

    QStringList shown;
    driver.Then([&shown](QWidget* modal) {
        auto* dialog = qobject_cast<QueryDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* folders = dialog->findChild<QListWidget*>(QStringLiteral("Folders"));
        for (int row = 0; row < folders->count(); ++row)
            shown << folders->item(row)->text();
        dialog->accept();
    });
    frame()->UpdateCommands();
    ASSERT_TRUE(frame()->Action(Command::Query)->isEnabled());
    frame()->Action(Command::Query)->trigger();
    EXPECT_EQ(shown, QStringList{QString::fromStdString(calls)});
    EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 1);
}

TEST_F(MainWindowTest, EncryptionAndTheNumberingPlanAreSetThroughTheWindow) {
    CreateFolderChain(root.path() + "/Quillmoor/Sonnex/Configuration");
    WriteWholeFile(root.path() + "/Quillmoor/Sonnex/Configuration/global.xml",
                   "<DialingPlan><Country>United Kingdom</Country></DialingPlan>");
    ModalDriver driver;
    driver.Then([](QWidget* firstStart) { firstStart->close(); });
    LogInAs(driver, "Sonnex");
    ASSERT_TRUE(app->InitInstance());
    EXPECT_FALSE(NorthAmericanRules());  // built from the plan at start-up
    ASSERT_TRUE(QTest::qWaitFor([this] { return app->IsUserLoggedIn(); }, 30000));

    const char* const passPhrase = "Pw-encrypt-51";
    driver.Then([passPhrase](QWidget* modal) {
        auto* dialog = qobject_cast<EncryptionOptionsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->PassPhraseEdit()->setText(QLatin1String(passPhrase));
        dialog->accept();
    });
    frame()->UpdateCommands();
    ASSERT_TRUE(frame()->Action(Command::EncryptionOptions)->isEnabled());
    frame()->Action(Command::EncryptionOptions)->trigger();
    EXPECT_EQ(ZelKeyStore::Get().Copy().encryptionPassPhrase, passPhrase);
    EXPECT_EQ(ZelKeyStore::Get().Copy().decryptionPassPhrases,
              std::vector<std::string>{passPhrase});

    // The United States plan, with the index built again under it while the window stays usable.
    driver.Then([](QWidget* modal) {
        auto* sheet = qobject_cast<SettingsPropSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        PhoneNumbersPPage* page = sheet->PhoneNumbersPage();
        page->CountryBox()->setCurrentIndex(page->CountryBox()->findText("United States"));
        page->RebuildBox()->setChecked(true);
        // Once the driver has returned, so that it can answer the question OK brings up.
        QTimer::singleShot(0, sheet, [sheet] { sheet->accept(); });
    });
    frame()->Action(Command::EditSettings)->trigger();
    EXPECT_TRUE(NorthAmericanRules());
    EXPECT_TRUE(frame()->isEnabled());
    EXPECT_TRUE(driver.texts.join('|').contains("Scanning your calls"))
        << driver.texts.join('|').toStdString();
    const std::string log = GetLogFolder() + "/SNX_Debug.txt";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ReadWholeFile(log).find("ZelDBCache - Rescanning files...") != std::string::npos;
        },
        30000));
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
    for (const std::string& file :
         {log, GetLogFolder() + "/SNX_Sec.txt", GetDataFolder() + "/global.xml"})
        EXPECT_EQ(ReadWholeFile(file).find(passPhrase), std::string::npos) << file;
    EXPECT_NE(ReadWholeFile(log).find("Dialing plan: country: United Kingdom\n"),
              std::string::npos);
}

// Ctrl+Space plays or stops the player's call from anywhere in the window. A double click in a
// list starts the call and puts the focus into the player, where the key stops it again.
TEST_F(MainWindowTest, CtrlSpaceStopsAndPlaysTheCallADoubleClickStarted) {
    const std::string calls = root.path() + "/calls";
    CreateFolderChain(calls);
    TestCall recorded;
    recorded.audioSeconds = 30;
    WriteRecording(calls + "/long.zel", recorded);
    CreateFolderChain(root.path() + "/Quillmoor/Sonnex/Configuration");
    WriteWholeFile(root.path() + "/Quillmoor/Sonnex/Configuration/global.xml",
                   "<Cache><Folders><Folder>" + calls + "</Folder></Folders></Cache>");
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));

    ZelFilterConfig all;
    all.name = "All Calls";
    CSonnexDoc* list = app->OpenCallList(all);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->IsBuilding(); }, 30000));
    ASSERT_EQ(list->GetCallCount(), 1);
    auto* view =
        qobject_cast<ZelDBListView*>(frame()->MdiArea()->subWindowList().first()->widget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->Model()->rowCount() == 1; }, 10000));
    const QPoint cell = view->visualRect(view->Model()->index(0, 0)).center();
    // A double click as a person makes it: a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_TRUE(PlayerIs(PlaybackEngine::State::Playing));
    EXPECT_EQ(player()->CurrentPath().toStdString(), calls + "/long.zel");
    ASSERT_TRUE(FocusInPlayer());

    Press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Stopped));
    Press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Playing));

    // From the list, with the player emptied meanwhile: the list's current call plays.
    Press(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(PlayerIs(PlaybackEngine::State::Stopped));
    player()->OnCallCleared();
    Press(Qt::Key_0, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), view);
    Press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Playing));
    EXPECT_EQ(player()->CurrentPath().toStdString(), calls + "/long.zel");
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// On a screen of 800x600 every control of the player and of the score pane can still be
// reached: none is folded away, cut off or pushed out of the window.
TEST_F(MainWindowTest, AtEightHundredBySixHundredThePlayersAndScorePanesControlsStayInReach) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    // The window opens within the screen (the offscreen one is 800 wide), frame and all.
    const QRect screen = frame()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame()->frameGeometry()))
        << frame()->frameGeometry().width() << "x" << frame()->frameGeometry().height() << " on "
        << screen.width() << "x" << screen.height();
    frame()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return frame()->size() == QSize(800, 600); }, 5000))
        << frame()->width() << "x" << frame()->height();
    QTest::qWait(100);  // the docks' layout settles

    // A control is in reach when it shows whole inside its pane, and its pane inside the window.
    const QRect window = frame()->rect();
    auto inReach = [this, window](QWidget* control, QDockWidget* pane) {
        if (!control || !control->isVisible() || control->width() < 8 || control->height() < 8)
            return false;
        const QRect rect(control->mapTo(frame(), QPoint(0, 0)), control->size());
        return pane->geometry().contains(rect) && window.contains(rect);
    };
    QDockWidget* player = frame()->Pane(CMainFrame::kPlayerPane);
    ASSERT_TRUE(player->isVisible());
    auto* bar = player->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        ++buttons;
        EXPECT_TRUE(inReach(bar->widgetForAction(action), player)) << action->text().toStdString();
    }
    EXPECT_EQ(buttons, 6);
    EXPECT_TRUE(inReach(static_cast<AudioPlayerPane*>(player)->SpeedSlider(), player));

    auto* score = static_cast<ScoreCallsPane*>(frame()->Pane(CMainFrame::kScoreCallsPane));
    ASSERT_TRUE(score->isVisible());
    auto* tools = score->findChild<QToolBar*>();
    ASSERT_NE(tools, nullptr);
    for (QAction* action : tools->actions())
        EXPECT_TRUE(inReach(tools->widgetForAction(action), score)) << action->text().toStdString();
    for (int command :
         {ScoreCallsSession::kPreviousCall, ScoreCallsSession::kSkip, ScoreCallsSession::kNextCall})
        EXPECT_TRUE(inReach(score->Button(command), score)) << command;
    // The grid keeps room for a few questions.
    EXPECT_TRUE(inReach(score->Grid(), score));
    EXPECT_GE(score->Grid()->height(), 60);

    // The ribbon's buttons keep their whole texts: a page too wide scrolls sideways instead.
    QWidget* ribbon = frame()->findChild<QWidget*>(QStringLiteral("Ribbon"));
    ASSERT_NE(ribbon, nullptr);
    EXPECT_LE(ribbon->width(), 800);
    int shown = 0;
    for (QToolButton* button : ribbon->findChildren<QToolButton*>()) {
        if (!button->isVisibleTo(ribbon) || !button->objectName().startsWith("RibbonButton"))
            continue;
        ++shown;
        EXPECT_GE(button->width(), button->sizeHint().width())
            << button->text().toStdString() << " is cut";
    }
    EXPECT_GT(shown, 10);
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

// The login screen after a log-off, and so the next start, shows the window where the user left
// it, not where the program first opened it.
TEST_F(MainWindowTest, TheNextStartOpensTheWindowWhereItWasLeft) {
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    const QRect kept(40, 30, 740, 560);
    frame()->setGeometry(kept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame()->geometry() == kept; }, 5000));
    LogInAs(driver, "operator");
    frame()->Action(Command::LogOff)->trigger();
    ASSERT_EQ(ZelSecurity::Instance()->CurrentUserName(), "operator");
    EXPECT_EQ(frame()->geometry(), kept);
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);

    // What the next start's window reads before anyone logs in.
    SettingsStore::Shared().Load(GetDataFolder() + "/" + SettingsStore::kFileName);
    CMainFrame next;
    next.LoadLayout(CMainFrame::WorkspaceSection({}));
    EXPECT_EQ(next.geometry(), kept) << next.geometry().x() << "," << next.geometry().y() << " "
                                     << next.geometry().width() << "x" << next.geometry().height();
}

// A recording named on the command line (or handed over by the file manager) is the player's
// call, with no list open: Ctrl+Space plays it, and stops it with the focus in the player.
class MainWindowOpenedCallTest : public MainWindowTest {
protected:
    MainWindowOpenedCallTest() : MainWindowTest("opened.zel") {}
};

TEST_F(MainWindowOpenedCallTest, CtrlSpacePlaysACallOpenedWithoutAList) {
    const std::string opened = root.path() + "/opened.zel";
    TestCall recorded;
    recorded.audioSeconds = 30;
    WriteRecording(opened, recorded);
    ModalDriver driver;
    ASSERT_NO_FATAL_FAILURE(StartAndLogInAs(driver, "Sonnex"));
    frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player()->CurrentPath().toStdString() == opened; }, 10000));
    EXPECT_TRUE(frame()->MdiArea()->subWindowList().isEmpty());

    // Played and stopped with the focus where the login left it, then from inside the player.
    for (const bool inPlayer : {false, true}) {
        if (inPlayer)
            Press(Qt::Key_4, Qt::ControlModifier);
        ASSERT_EQ(FocusInPlayer(), inPlayer);
        Press(Qt::Key_Space, Qt::ControlModifier);
        EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Playing)) << inPlayer;
        Press(Qt::Key_Space, Qt::ControlModifier);
        EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Stopped)) << inPlayer;
    }
    // The pause key keeps its meaning: it pauses, and Ctrl+Space goes on from there.
    Press(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(PlayerIs(PlaybackEngine::State::Playing));
    Press(Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Paused));
    Press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(PlayerIs(PlaybackEngine::State::Playing));
    frame()->close();
    EXPECT_EQ(app->ExitInstance(0), 0);
}

}  // namespace
