/*
 * Checks the logs pane tab by tab: lines from the application's logs, the log kept inside a
 * recording, the SQL filter and the list of unreadable files. A logged line passes through the
 * logger's callback into a queue in CQmAppLogs, and the pane takes it from there when the event
 * loop runs, so tests wait or process events before they count rows. Recording logs and read
 * problems are handed over by direct calls and can be checked at once. The loggers and their
 * callbacks belong to the whole process, so the fixture links them before it creates the pane and
 * unlinks them afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <regex>
#include <thread>

#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"
#include "ui/OutputList.h"
#include "ui/OutputWnd.h"
#include "ui/ProblemsTab.h"

namespace {

class OutputWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both logs are sent to the temporary folder before anything is logged; the security file
        // is read back from there later.
        MainLog()->SetFolder(dir.path());
        CQmAppLogs::Get().SecurityLogger().SetFolder(dir.path());
        // As the application links them.
        MainLog()->SetLineCallback(
            [](const std::string& line) { CQmAppLogs::Get().OnMainLogLine(line); });
        // This name has to turn up later in the entry that LogToFile writes.
        SetLoggedInUserName("anna");
        pane = std::make_unique<COutputWnd>(nullptr);
    }
    void TearDown() override {
        // One test installs a callback that uses the pane, so it is removed before the pane is
        // destroyed.
        SetFileLogChangedCallback(nullptr);
        pane.reset();
        MainLog()->SetLineCallback(nullptr);
        SetLoggedInUserName("");
    }

    // Looks the list up on every call, because some tests replace the pane halfway through.
    COutputList& Tab(COutputWnd::Tab tab) const { return *pane->List(tab); }
    // Waits for the pane to take the lines logged so far.
    bool WaitForRows(COutputWnd::Tab tab, int rows) const {
        // qWaitFor runs the event loop, which is what lets the queued lines arrive. It asks for
        // the exact count and gives up after 5 seconds, so lines too many fail as well.
        return QTest::qWaitFor([&] { return Tab(tab).Count() == rows; }, 5000);
    }
    // Matches the whole line, so a line break left at its end would fail. The message becomes part
    // of the pattern, where characters such as brackets or stars would have a special meaning.
    static bool Stamped(const QString& line, const std::string& message) {
        return std::regex_match(
            line.toStdString(),
            std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} : )" + message));
    }

    // Opens the list's context menu with a right click and clicks the item, as a person does.
    static void ChooseFromContextMenu(COutputList& list, const QString& text) {
        bool clicked = false;
        // Set up before the event is sent: an open context menu holds up sendEvent, and this timer
        // fires inside the menu's own event loop. The captured flag is still alive then.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == text) {
                    QTest::mouseClick(menu, Qt::LeftButton, {},
                                      menu->actionGeometry(action).center());
                    clicked = true;
                    return;
                }
            }
            // Without the item the menu is closed by hand, or the call that opened it would not
            // return. The flag stays false and the check below reports it.
            menu->close();
        });
        const QPoint at = list.viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        EXPECT_TRUE(clicked) << text.toStdString();
    }

    // The application comes first because widgets need it; the pane is declared last and therefore
    // goes before the folder.
    QApplication& app = TestApplication();
    TempDir dir;
    std::unique_ptr<COutputWnd> pane;
};

TEST_F(OutputWndTest, FourTabsInOrderUnderTheLogsTitle) {
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Logs"));
    EXPECT_EQ(pane->objectName(), QStringLiteral("Pane-149"));
    QTabWidget* tabs = pane->Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("File Log"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Security"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Log"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Problems"));
    // The enumerator serves both as tab index and as key for List, so changing the order of the
    // tabs means changing the enumeration with it.
    EXPECT_EQ(tabs->widget(COutputWnd::kLogTab), &Tab(COutputWnd::kLogTab));
}

TEST_F(OutputWndTest, LinesLoggedOnAnyThreadReachTheLogTabWhileThePaneExists) {
    std::thread worker([] {
        for (int i = 0; i < 3; ++i)
            MainLog()->Log("Worker - line %d\n", i);
    });
    // All three lines are logged by now, but no row can appear before the wait below runs the
    // event loop.
    worker.join();
    ASSERT_TRUE(WaitForRows(COutputWnd::kLogTab, 3));
    EXPECT_TRUE(Stamped(Tab(COutputWnd::kLogTab).Line(0), "Worker - line 0"))
        << Tab(COutputWnd::kLogTab).Line(0).toStdString();
    EXPECT_TRUE(Stamped(Tab(COutputWnd::kLogTab).Line(2), "Worker - line 2"));

    // Gone: the logs no longer queue for it, and logging goes on safely.
    pane.reset();
    // With no pane there is nobody to empty the queue, so it must stay at 0 even though another
    // line is logged.
    EXPECT_FALSE(CQmAppLogs::Get().HasPane());
    std::thread after([] { MainLog()->Log("Worker - after the pane\n"); });
    after.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(CQmAppLogs::Get().LogQueue().size(), 0u);
}

TEST_F(OutputWndTest, LinesLeftByAnEarlierPaneDoNotHoldBackTheNextOnesWakeUp) {
    pane.reset();
    // The two empty callbacks swallow the wake-ups, so the five lines stay in the queue, and
    // detaching leaves them there.
    CQmAppLogs::Get().AttachPane([] {}, [] {});  // a pane that never takes its lines
    for (int i = 0; i < 5; ++i)
        MainLog()->Log("Earlier - line %d\n", i);
    CQmAppLogs::Get().DetachPane();

    pane = std::make_unique<COutputWnd>(nullptr);
    MainLog()->Log("Later - line\n");
    // Five lines left over and one new one make 6. If a wake-up were sent just when the queue
    // stops being empty, the new line would find five others there and the new pane would stay
    // idle.
    ASSERT_TRUE(WaitForRows(COutputWnd::kLogTab, 6));
    EXPECT_TRUE(Stamped(Tab(COutputWnd::kLogTab).Line(5), "Later - line"));
}

TEST_F(OutputWndTest, TheSecurityTabFillsOnlyForAUserWhoMayViewTheSecurityLog) {
    LogSecurity("Audit - before the right\n");
    // No row is expected, so there is nothing to wait for; one round of events is enough for the
    // pane to take the line.
    QCoreApplication::processEvents();
    EXPECT_EQ(Tab(COutputWnd::kSecurityTab).Count(), 0);
    EXPECT_EQ(CQmAppLogs::Get().SecurityQueue().size(), 0u);  // taken and dropped

    pane->SetSecurityLogAllowed(true);
    LogSecurity("Audit - with the right %d\n", 1);
    // Exactly one row: the line logged before the right was given does not come back.
    ASSERT_TRUE(WaitForRows(COutputWnd::kSecurityTab, 1));
    EXPECT_TRUE(Stamped(Tab(COutputWnd::kSecurityTab).Line(0), "Audit - with the right 1"));

    pane->SetSecurityLogAllowed(false);  // log-off
    // Taking the right away also empties the rows already shown, so the next user does not see
    // them.
    EXPECT_EQ(Tab(COutputWnd::kSecurityTab).Count(), 0);
    LogSecurity("Audit - after log-off\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(Tab(COutputWnd::kSecurityTab).Count(), 0);
    // The file has every line.
    const std::string file = ReadWholeFile(dir.File("SNX_Sec.txt"));
    EXPECT_NE(file.find("Audit - before the right\n"), std::string::npos);
    EXPECT_NE(file.find("Audit - after log-off\n"), std::string::npos);
}

TEST_F(OutputWndTest, TheFileLogTabShowsTheCurrentRecordingsLogAndFollowsItsChanges) {
    const std::string path = dir.File("call.zel");
    audio_fixture::WriteRecording(path, audio_fixture::Ramp(800));
    {
        // The block ends the file object before the pane reads the same path; later blocks do the
        // same.
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.AddLogEntry("User 'bob': %s", "Audio playback"));
        ASSERT_TRUE(file.AddLogEntry("User 'bob': %s", "Modified comment"));
    }
    const QString current = QString::fromStdString(path);
    pane->OnCurrentCall(current);
    COutputList& fileLog = Tab(COutputWnd::kFileLogTab);
    // No waiting here: OnCurrentCall fills the tab before it returns.
    ASSERT_EQ(fileLog.Count(), 2);
    // The stamps inside a recording have no milliseconds, unlike those of the application's log,
    // so Stamped does not fit here.
    const std::regex entry(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} User 'bob': Modified comment)");
    EXPECT_TRUE(std::regex_match(fileLog.Line(1).toStdString(), entry))
        << fileLog.Line(1).toStdString();

    // A line written on another thread: the notice comes over a queued call, as the main window
    // passes it on.
    SetFileLogChangedCallback([this](const std::string& changed) {
        // The path is captured by copy, since the call runs later on the pane's thread. With the
        // pane as its context, Qt drops the call if the pane is gone by then.
        QMetaObject::invokeMethod(
            pane.get(),
            [this, changed] { pane->OnFileLogChanged(QString::fromStdString(changed)); },
            Qt::QueuedConnection);
    });
    // LogToFile puts the logged-in user in front of the text, which is why the row checked below
    // names anna.
    std::thread writer([&] {
        ZelFile file;
        if (file.Open(path))
            LogToFile(file, "Exported as .wav file");
    });
    writer.join();
    ASSERT_TRUE(WaitForRows(COutputWnd::kFileLogTab, 3));
    EXPECT_TRUE(fileLog.Line(2).endsWith(QStringLiteral("User 'anna': Exported as .wav file")));

    // Another recording's log changing leaves the tab as it is.
    const std::string other = dir.File("other.zel");
    audio_fixture::WriteRecording(other, audio_fixture::Ramp(800));
    {
        // The entry goes into the shown recording, which then has 4 entries while the tab still
        // has 3. A notice for the other path must not reload the tab, so it stays at 3; the notice
        // for the shown path makes it 4.
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.AddLogEntry("quiet"));
    }
    pane->OnFileLogChanged(QString::fromStdString(other));
    EXPECT_EQ(fileLog.Count(), 3);
    pane->OnFileLogChanged(current);
    EXPECT_EQ(fileLog.Count(), 4);

    // A long line is shown whole, and the lines after it too.
    const std::string longText(2000, 'x');
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        // Passed through "%s" so that the text is taken as data and not as a format.
        ASSERT_TRUE(file.AddLogEntry("%s", longText.c_str()));
        ASSERT_TRUE(file.AddLogEntry("after the long one"));
    }
    pane->OnFileLogChanged(current);
    // 4 rows and 2 new ones make 6. If the long line were split into pieces, there would be more
    // rows and the last entry would sit further down.
    ASSERT_EQ(fileLog.Count(), 6);
    EXPECT_TRUE(fileLog.Line(4).endsWith(QString::fromStdString(" " + longText)));
    EXPECT_TRUE(fileLog.Line(5).endsWith(QStringLiteral(" after the long one")));

    pane->OnCallCleared();
    EXPECT_EQ(fileLog.Count(), 0);

    const std::string broken = dir.File("broken.zel");
    WriteWholeFile(broken, "not a recording");
    // Remembers where the "Log" tab ends now, so that the search below looks at rows added after
    // the failure.
    const int logRows = Tab(COutputWnd::kLogTab).Count();
    pane->OnCurrentCall(QString::fromStdString(broken));
    EXPECT_EQ(fileLog.Count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab(COutputWnd::kLogTab).Count() > logRows; }));
    // Other lines may be logged around the same time, so all the new rows are searched for the
    // message.
    bool logged = false;
    for (int row = logRows; row < Tab(COutputWnd::kLogTab).Count(); ++row)
        logged |= Tab(COutputWnd::kLogTab)
                      .Line(row)
                      .endsWith(QString::fromStdString("Log - ***ERROR *** Failed to open file '" +
                                                       broken + "'."));
    EXPECT_TRUE(logged);
}

TEST_F(OutputWndTest, TheLogTabKeepsTheNewestLinesAndTheSelectionFollowsItsLine) {
    COutputList& log = Tab(COutputWnd::kLogTab);
    // Runs on across the batches, so the number in a line's text is its position among all lines
    // logged, counted from 0.
    int logged = 0;
    // Batches below the queue's capacity, each taken by the pane before the next.
    const auto logBatch = [&](int count) {
        for (int i = 0; i < count; ++i)
            MainLog()->Log("Burst - line %d\n", logged++);
        // Waits for an empty queue and not for a row count, because the count stops growing once
        // the list is full.
        return QTest::qWaitFor([&] { return CQmAppLogs::Get().LogQueue().size() == 0; }, 5000);
    };
    ASSERT_TRUE(logBatch(4000));
    ASSERT_TRUE(logBatch(4000));
    ASSERT_EQ(log.Count(), 8000);
    log.selectionModel()->select(log.model()->index(5000, 0), QItemSelectionModel::Select);

    ASSERT_TRUE(logBatch(4000));
    ASSERT_EQ(log.Count(), COutputWnd::kMaxLines);
    EXPECT_TRUE(log.Line(0).endsWith(QStringLiteral("Burst - line 2000")));
    EXPECT_TRUE(log.Line(COutputWnd::kMaxLines - 1).endsWith(QStringLiteral("Burst - line 11999")));
    const QModelIndexList selected = log.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 3000);
    EXPECT_TRUE(log.Line(3000).endsWith(QStringLiteral("Burst - line 5000")));

    // A line that has left the list is no longer selected.
    log.selectionModel()->clearSelection();
    log.selectionModel()->select(log.model()->index(10, 0), QItemSelectionModel::Select);
    ASSERT_TRUE(logBatch(100));
    EXPECT_EQ(log.Count(), COutputWnd::kMaxLines);
    EXPECT_TRUE(log.selectionModel()->selectedRows().isEmpty());
}

// The statements the database layer logs, and the driver's answers to them, are hidden in the
// "Log" tab until "Show SQL" is chosen in its context menu; the other lines, errors of the
// database layer among them, always show. The other tabs have no such choice.
TEST_F(OutputWndTest, TheLogTabHidesSqlLinesUntilAskedToShowThem) {
    pane->show();
    COutputList& log = Tab(COutputWnd::kLogTab);
    // The three lines that begin with "SQL - " and the driver's message are to be hidden, 4 of the
    // 8. The database error stays, and so does the line with "SQL - " further in, because the
    // start of the message decides.
    const char* const lines[] = {
        "ZelDBCache - Watch folders list polling.\n",
        "SQL - Execute (0000ABCD: SELECT 1)\n",
        "SQL - Prepare (0000ABCD: INSERT INTO [calls] VALUES (?))\n",
        "SQL - Values (0000ABCD: 'a')\n",
        "ODBC: driver message [HY000] (1) 'no such table: x'\n",
        "ODBC: *** ERROR *** Exception 'no such table' in query (SELECT 1)\n",
        "App - SQL - not a statement\n",
        "ZelDBCache - Watch folders polling complete, duration: 0 s.\n",
    };
    for (const char* line : lines)
        MainLog()->Log("%s", line);
    // Count takes in the hidden lines as well; ShownCount gives what is left after the filter.
    ASSERT_TRUE(WaitForRows(COutputWnd::kLogTab, 8));
    // Cuts the stamp off each line: 10 characters of date, a space, 12 of time and " : " make 26.
    const auto shown = [&] {
        std::vector<std::string> messages;
        for (int row = 0; row < log.ShownCount(); ++row)
            messages.push_back(log.ShownLine(row).mid(26).toStdString());
        return messages;
    };
    const std::vector<std::string> withoutSql = {
        "ZelDBCache - Watch folders list polling.",
        "ODBC: *** ERROR *** Exception 'no such table' in query (SELECT 1)",
        "App - SQL - not a statement",
        "ZelDBCache - Watch folders polling complete, duration: 0 s.",
    };
    EXPECT_EQ(shown(), withoutSql);
    ASSERT_NE(log.ShowSqlAction(), nullptr);
    EXPECT_FALSE(log.ShowSqlAction()->isChecked());
    // A list without the choice returns null here, so callers have to check the pointer.
    EXPECT_EQ(Tab(COutputWnd::kSecurityTab).ShowSqlAction(), nullptr);
    EXPECT_EQ(Tab(COutputWnd::kFileLogTab).ShowSqlAction(), nullptr);

    // A selected line stays selected while the others come and go, and copies as it shows.
    log.setCurrentIndex(log.model()->index(2, 0));
    // The chosen line is row 2 of the filtered view and row 6 once all eight lines show, so the
    // selection has to follow the line and not the row number.
    ChooseFromContextMenu(log, QStringLiteral("Show SQL"));
    EXPECT_TRUE(log.ShowSqlAction()->isChecked());
    ASSERT_EQ(log.ShownCount(), 8);
    std::vector<std::string> all;
    // Drops the line break at the end of each text, since the rows do not contain it.
    for (const char* line : lines)
        all.emplace_back(line, std::strlen(line) - 1);
    EXPECT_EQ(shown(), all);
    EXPECT_TRUE(log.SelectedText().endsWith(QStringLiteral("App - SQL - not a statement")));

    // New lines follow the choice too.
    MainLog()->Log("SQL - Execute (0000ABCD: SELECT 2)\n");
    ASSERT_TRUE(WaitForRows(COutputWnd::kLogTab, 9));
    EXPECT_EQ(log.ShownCount(), 9);
    // Choosing the same item a second time switches the filter back on.
    ChooseFromContextMenu(log, QStringLiteral("Show SQL"));
    EXPECT_FALSE(log.ShowSqlAction()->isChecked());
    EXPECT_EQ(shown(), withoutSql);
    // Filtering hides lines without deleting them: 4 are shown, but all 9 are still there.
    EXPECT_EQ(log.Count(), 9);
    EXPECT_TRUE(log.SelectedText().endsWith(QStringLiteral("App - SQL - not a statement")));
}

// The "Problems" tab counts what the indexer could not read by why, and lists each file with
// its reason; each pass's list replaces the one before.
TEST_F(OutputWndTest, TheProblemsTabCountsAndListsWhatCouldNotBeRead) {
    using Kind = ReadProblems::Kind;
    ReadProblems problems;
    problems.Found("/calls/a.zel", Kind::kDamaged, "LoadChunkInfo - not a zel v6 file");
    problems.Found("/calls/b.zel", Kind::kEncrypted, "Decryption error");
    problems.Found("/calls/c.zel", Kind::kUnreadable, "Permission denied");
    problems.Found("/gone", Kind::kMissingFolder, "No such file or directory");
    problems.EndFullPass();

    EXPECT_EQ(pane->Tabs()->widget(COutputWnd::kProblemsTab), pane->Problems());
    // The list is empty until a pass has been handed over.
    EXPECT_EQ(pane->Problems()->List()->topLevelItemCount(), 0);

    pane->SetReadProblems(problems.Current());
    // The missing folder is counted apart, so four findings give 3 recordings and 1 folder. The
    // sentence about pass phrases appears because one file is encrypted; the later summary without
    // such files lacks it.
    EXPECT_EQ(pane->Problems()->Summary()->text(),
              QStringLiteral("3 recordings could not be read. Encrypted without a pass phrase: 1, "
                             "damaged: 1, unreadable: 1; missing watched folders: 1.\nEncrypted "
                             "calls are missing from the lists until their pass phrases are set: "
                             "setting pass phrases (Encryption settings) will show them."));
    QTreeWidget& list = *pane->Problems()->List();
    // Most rows join the kind and the reported reason. For the encrypted file the reason
    // "Decryption error" gives way to advice on what will make the call show.
    const std::vector<std::pair<QString, QString>> rows = {
        {"/calls/a.zel", "Damaged: LoadChunkInfo - not a zel v6 file"},
        {"/calls/b.zel",
         "Encrypted without a pass phrase: setting pass phrases (Encryption settings) will show "
         "it"},
        {"/calls/c.zel", "Unreadable: Permission denied"},
        {"/gone", "Watched folder missing: No such file or directory"},
    };
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(rows.size()));
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        EXPECT_EQ(list.topLevelItem(row)->text(0), rows[size_t(row)].first);
        EXPECT_EQ(list.topLevelItem(row)->text(1), rows[size_t(row)].second);
    }

    // The next pass found only the damaged file: the rest left the list.
    problems.Found("/calls/a.zel", Kind::kDamaged, "LoadChunkInfo - not a zel v6 file");
    // Ending the pass replaces the earlier findings, so the damaged file had to be reported again
    // to stay in the list.
    problems.EndFullPass();
    pane->SetReadProblems(problems.Current());
    ASSERT_EQ(list.topLevelItemCount(), 1);
    // A single recording gets the singular form, and kinds without a finding are still listed with
    // 0.
    EXPECT_EQ(pane->Problems()->Summary()->text(),
              QStringLiteral("1 recording could not be read. Encrypted without a pass phrase: 0, "
                             "damaged: 1, unreadable: 0; missing watched folders: 0."));
    // A pass without findings empties the list, and the summary changes to its all-clear sentence
    // instead of a row of zeros.
    problems.EndFullPass();
    pane->SetReadProblems(problems.Current());
    EXPECT_EQ(list.topLevelItemCount(), 0);
    EXPECT_EQ(pane->Problems()->Summary()->text(),
              QStringLiteral("Every recording of the watched folders could be read."));
}

}  // namespace
