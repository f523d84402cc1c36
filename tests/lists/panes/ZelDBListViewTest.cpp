/*
 * Works the calls list view as a person would, with synthetic clicks and keys, over a test index
 * and its recordings. The fixture builds the index, signs a user in and hands the view a document;
 * a test then checks what comes out at the other end, such as the model, the recording on disk,
 * the index row, a saved list or a signal. After a rebuild of the list the tests wait, with
 * WaitForView or qWaitFor, before they read rows. Columns are addressed by id through SectionOf(),
 * since their position on screen is a separate matter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolTip>
#include <QUrl>
#include <mutex>

#include "core/QmLogger.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListColumns.h"
#include "lists/panes/ZelDBListView.h"
#include "recording/ZelFile.h"
#include "security/ZelSecurity.h"
#include "tests/lists/ListFixtures.h"
#include "tests/security/ModalDriver.h"
#include "tests/security/SignedIn.h"
#include "tests/support/TestApplication.h"
#include "ui/CommandIds.h"

using namespace list_columns;

namespace {

// A session bus of the test's own with a file manager on it that notes what it is asked to
// show. Made before anything in the process uses the session bus.
class FakeFileManager {
public:
    // Starts the bus, points the process at it through the environment, then registers the object
    // from the worker thread. If the daemon does not come up in time the constructor leaves early
    // and Ready() stays false, which a test must check before it goes on.
    FakeFileManager() {
        // With --nofork the daemon stays this process's own child, so kill() in the destructor
        // ends it; --print-address makes it write its address to the output read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return;
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // Calls to it block the caller's thread, so it answers from a thread of its own.
        m_thread.start();
        // The move has to come before the call below: a blocking queued call to an object of the
        // calling thread would wait for itself forever.
        m_object.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_object,
            [this, address] {
                QDBusConnection bus = QDBusConnection::connectToBus(address, kName);
                // The object is registered before the service name is claimed, so whoever finds
                // the name also finds the object. m_ready is written on the worker thread, but the
                // blocking call returns only after that, so Ready() sees the final value.
                m_ready = bus.registerVirtualObject(kPath, &m_object) &&
                          bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
            },
            Qt::BlockingQueuedConnection);
    }
    // Order matters: the connection is closed on the thread that opened it, which needs its event
    // loop still running; then the thread is ended and waited for, since a QThread may not be
    // destroyed while it runs; the daemon goes last, so the connection closes against a live bus.
    ~FakeFileManager() {
        QMetaObject::invokeMethod(
            &m_object, [] { QDBusConnection::disconnectFromBus(kName); },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    bool Ready() const { return m_ready; }
    QStringList Shown() const { return m_object.Shown(); }

private:
    static constexpr const char* kName = "fake-file-manager";
    static inline const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

    class Object : public QDBusVirtualObject {
    public:
        QString introspect(const QString&) const override {
            return QStringLiteral(
                "<interface name=\"org.freedesktop.FileManager1\"><method name=\"ShowItems\">"
                "<arg type=\"as\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                "</method></interface>");
        }
        // Returning false tells Qt the message was not handled, so the caller gets an error rather
        // than silence. That goes for other methods and for a call without arguments.
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
            if (message.member() != QStringLiteral("ShowItems") || message.arguments().isEmpty())
                return false;
            {
                // The items are noted before the reply is sent, so a caller that waits for the
                // reply finds them in Shown(). The lock ends with the block and is not held while
                // sending.
                std::lock_guard lock(m_lock);
                m_shown << message.arguments().front().toStringList();
            }
            bus.send(message.createReply());
            return true;
        }
        QStringList Shown() const {
            std::lock_guard lock(m_lock);
            return m_shown;
        }

    private:
        mutable std::mutex m_lock;
        QStringList m_shown;
    };

    QProcess m_daemon;
    QThread m_thread;
    Object m_object;
    bool m_ready = false;
};

// Members are destroyed in reverse order, so the view goes before the config, the sign-in and the
// index it was built on. The index also has to come before signedIn, which takes its folder.
class ZelDBListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.Load();
        view = std::make_unique<ZelDBListView>(index.MakeList().release(), &config);
        view->resize(1400, 600);
        view->show();
        view->Setup("United States", "89");
        ASSERT_TRUE(WaitForView(*Model()));
        view->setFocus();
        QApplication::processEvents();
    }
    ZelDBListModel* Model() const { return view->Model(); }
    // Middle of the column's header in viewport coordinates: a section at 100 and 60 wide is hit
    // at x = 130, away from the edges, where a press would start a resize.
    QPoint HeaderPoint(int columnId) const {
        QHeaderView* header = view->horizontalHeader();
        const int section = Model()->SectionOf(columnId);
        return {header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                header->height() / 2};
    }
    // The in-place edit now shown (one that was closed waits for deletion, hidden).
    QLineEdit* Editor() const {
        // Carries out pending deletions now, as processEvents() need not do so outside a running
        // event loop. An editor pointer fetched before its edit was closed must not be used after
        // this call.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QLineEdit* editor : view->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }
    QPoint CellPoint(int item, int columnId) const {
        return view->visualRect(Model()->index(item, Model()->SectionOf(columnId))).center();
    }
    std::string Name(int item) const {
        Model()->CacheCalls(item, item);
        return Model()->GetItemText(item, kFileName);
    }

    QApplication& app = TestApplication();
    ListIndex index;
    SignedIn signedIn{index.dir.path()};
    XMLAppConfig config;
    std::unique_ptr<ZelDBListView> view;
};

// Out of the box the columns a reviewer reads first are shown, each wide enough for its text.
TEST_F(ZelDBListViewTest, DefaultColumnsShowTheirTextWhole) {
    QHeaderView* header = view->horizontalHeader();
    for (const int id : {kTerminal, kCallerId, kCallTime, kDuration}) {
        const int section = Model()->SectionOf(id);
        ASSERT_GE(section, 0) << "column " << id << " is not shown";
        EXPECT_FALSE(header->isSectionHidden(section)) << id;
        QStyleOptionViewItem option;
        option.initFrom(view.get());
        option.font = view->font();
        for (int row = 0; row < std::min(Model()->rowCount(), 30); ++row) {
            const QModelIndex cell = Model()->index(row, section);
            EXPECT_GE(header->sectionSize(section),
                      view->itemDelegateForIndex(cell)->sizeHint(option, cell).width())
                << "column " << id << " cuts " << cell.data().toString().toStdString();
        }
    }
}

// The first click gives ascending order, the second on the same header turns it round. The check
// compares the two end rows: after the second click the first and last names have changed places.
TEST_F(ZelDBListViewTest, HeaderClicksSortAscendingThenDescendingWithTheArrow) {
    QHeaderView* header = view->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, HeaderPoint(kCallerId));
    ASSERT_TRUE(WaitForView(*Model()));
    EXPECT_EQ(Model()->GetSort().column->id, kCallerId);
    EXPECT_FALSE(Model()->GetSort().descending);
    EXPECT_EQ(header->sortIndicatorSection(), Model()->SectionOf(kCallerId));
    // Qt's descending indicator is the up arrow.
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const std::string first = Name(0);
    const std::string last = Name(Model()->rowCount() - 1);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, HeaderPoint(kCallerId));
    ASSERT_TRUE(WaitForView(*Model()));
    EXPECT_TRUE(Model()->GetSort().descending);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Name(0), last);
    EXPECT_EQ(Name(Model()->rowCount() - 1), first);
    // The last sort is kept in the config. The default passed for "ascending" is true, so a
    // missing entry would fail the check as well as a wrong one.
    EXPECT_EQ(config.GetString("DBView.Sort.<xmlattr>.field"), "Caller ID");
    EXPECT_FALSE(config.GetBool("DBView.Sort.<xmlattr>.ascending", true));
}

// Every call's direction cell shows a mark, one of no known direction too, and a person who
// rests the pointer on it is told what it means.
TEST_F(ZelDBListViewTest, TheDirectionColumnMarksEveryCallAndSaysWhatTheMarkMeans) {
    index.Query("UPDATE [calls] SET [direction]='O' WHERE [file_name]='call01.zel'");
    index.Query("UPDATE [calls] SET [direction]=NULL WHERE [file_name]='call02.zel'");
    ASSERT_TRUE(Model()->CreateView());
    ASSERT_TRUE(WaitForView(*Model()));
    ASSERT_GE(Model()->SectionOf(kDirection), 0);
    const struct {
        const char* name;
        const char* tip;
    } cases[] = {
        {"call00.zel", "Incoming"},
        {"call01.zel", "Outgoing"},
        {"call02.zel", "Direction unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int item = 0;
        // Looks the call up by name because its row depends on the sort in force; reaching
        // rowCount() means not found, which the assertion below catches.
        while (item < Model()->rowCount() && Name(item) != c.name)
            ++item;
        ASSERT_LT(item, Model()->rowCount());
        // Scrolled into view first, since the cell is grabbed from the viewport and a row outside
        // it would give no picture to check.
        view->scrollTo(Model()->index(item, Model()->SectionOf(kDirection)));
        QApplication::processEvents();
        const QRect cell = view->visualRect(Model()->index(item, Model()->SectionOf(kDirection)));
        const QImage shown = view->viewport()->grab(cell).toImage();
        // The pixel near the corner stands for the background, and pixels that differ from it
        // count as ink. Asking for more than 10 keeps a stray dot from passing as a mark.
        const QRgb background = shown.pixel(1, 1);
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ink += shown.pixel(x, y) != background;
        EXPECT_GT(ink, 10);

        // Sending the help event directly spares the wait for the tooltip delay. It carries the
        // position twice, in viewport and in screen coordinates.
        QHelpEvent hover(QEvent::ToolTip, cell.center(),
                         view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &hover);
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
        QToolTip::hideText();
    }
}

// Edits the same cell twice, first leaving with Escape and then with Enter. An accepted comment
// has to reach three places: the recording, its row in the index, and the text the model gives for
// the cell.
TEST_F(ZelDBListViewTest, AnInPlaceCommentIsSavedByEnterAndDroppedByEscape) {
    const int item = 2;
    const std::string path = [&] {
        Model()->SetCurrentItem(item);
        return Model()->GetCurrentPath();
    }();
    ASSERT_FALSE(path.empty());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kComment));
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "not this");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    {
        ZelFile recording;
        ASSERT_TRUE(recording.Open(path));
        EXPECT_NE(recording.GetComment(), "not this");
    }

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kComment));
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "customer angry");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();

    ZelFile recording;
    ASSERT_TRUE(recording.Open(path));
    EXPECT_EQ(recording.GetComment(), "customer angry");
    recording.Close(false);
    const std::string fileName = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(index.Query("SELECT [comment] FROM [calls] WHERE [file_name]='" + fileName + "'"),
              std::vector<std::string>{"customer angry"});
    Model()->CacheCalls(item, item);
    EXPECT_EQ(Model()->index(item, Model()->SectionOf(kComment)).data().toString(),
              QStringLiteral("customer angry"));
}

// A user without "Modify and save call files" cannot even open the comment cell: a click on
// the row, a pause, a click on its comment, typing and Enter leave the recording as it was,
// and neither F2 nor the important mark change it either.
TEST_F(ZelDBListViewTest, AUserWhoMayNotModifyCallsCannotEditTheComment) {
    // Signs in a second user for the rest of the test, with the rights to listen, to reach the
    // folders and to open encrypted calls but without the one to modify.
    SignedIn listener(index.dir.path(), ZelRight::kListenToCalls | ZelRight::kFullFolderAccess |
                                            ZelRight::kAccessEncryptedCalls);
    ASSERT_TRUE(listener.ok);
    const int item = 2;
    const std::string path = [&] {
        Model()->SetCurrentItem(item);
        return Model()->GetCurrentPath();
    }();
    ASSERT_FALSE(path.empty());
    const std::string before = ReadWholeFile(path);
    const QModelIndex comment = Model()->index(item, Model()->SectionOf(kComment));
    EXPECT_FALSE(Model()->flags(comment) & Qt::ItemIsEditable);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kCallerId));
    // Waiting longer than the double-click interval keeps the next press from counting as a double
    // click, so it is a second single click on a row already current.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kComment));
    QApplication::processEvents();
    EXPECT_EQ(Editor(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "rewritten by a listener");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(view.get(), Qt::Key_F2);
    QApplication::processEvents();
    // F2 is judged by its effect on the file: if an editor does open, it is filled in and
    // confirmed, and the bytes still have to be the same.
    if (QLineEdit* editor = Editor()) {
        QTest::keyClicks(editor, "rewritten by a listener");
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_FALSE(view->IsCommandEnabled(Command::MarkImportant));
    EXPECT_FALSE(view->RunCommand(Command::MarkImportant));
    // Compared with == inside EXPECT_TRUE, so a failure does not print two whole recordings.
    EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
    // Goes round the view straight to the model, which has to refuse the write by itself.
    EXPECT_FALSE(Model()->setData(comment, QStringLiteral("rewritten"), Qt::EditRole));
    EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
}

// Ending an edit that changed nothing, as the comment would be stored (without surrounding
// white space), rewrites neither the recording nor its file log, however the edit ends.
TEST_F(ZelDBListViewTest, AnInPlaceEditThatChangesNothingSavesNothing) {
    int blank = -1;
    for (int item = 0; item < Model()->rowCount() && blank < 0; ++item) {
        Model()->CacheCalls(item, item);
        if (Model()->GetItemText(item, kComment).empty())
            blank = item;
    }
    ASSERT_GE(blank, 0);
    // A different row from blank: with blank at 0 it is row 1, otherwise row 0. Whatever it holds
    // is replaced by a known comment before the cases run.
    const int commented = blank == 0 ? 1 : 0;
    auto pathOf = [&](int item) {
        Model()->SetCurrentItem(item);
        return Model()->GetCurrentPath();
    };
    // Opens the comment of a row, types if there is something to type, and ends the edit.
    // Qt::Key_unknown is not sent as a key; it stands for a click on another cell. An assertion
    // that fails in here leaves the lambda, not the test.
    auto editAndEnd = [&](int item, const char* typed, Qt::Key key) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kComment));
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        if (typed) {
            editor->selectAll();
            QTest::keyClicks(editor, typed);
        }
        if (key == Qt::Key_unknown)  // the focus goes to another cell
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kCallerId));
        else
            QTest::keyClick(editor, key);
        QApplication::processEvents();
    };
    const std::string commentedPath = pathOf(commented);
    editAndEnd(commented, "customer angry", Qt::Key_Return);
    ASSERT_NE(ReadWholeFile(commentedPath).find("customer angry"), std::string::npos);

    const struct {
        const char* what;
        int item;
        const char* typed;  // null: the text shown is left as it is
        Qt::Key key;
    } cases[] = {
        {"Enter on the comment shown", commented, nullptr, Qt::Key_Return},
        {"Tab on the comment shown", commented, nullptr, Qt::Key_Tab},
        {"the same comment padded", commented, "  customer angry \t", Qt::Key_Return},
        {"focus to another cell", commented, nullptr, Qt::Key_unknown},
        {"Enter on no comment", blank, nullptr, Qt::Key_Return},
        {"only spaces for no comment", blank, "   ", Qt::Key_Return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = pathOf(c.item);
        const std::string before = ReadWholeFile(path);
        // The log's length before the edit is where the search starts afterwards, so only text
        // added by this edit is looked at. With 500 bytes logged before, the search begins at
        // offset 500 and passes over the save that set the comment up.
        const std::string mainLog = ReadWholeFile(MainLog()->GetCurrentPath());
        editAndEnd(c.item, c.typed, c.key);
        EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
        EXPECT_EQ(ReadWholeFile(MainLog()->GetCurrentPath()).find("Saving comment", mainLog.size()),
                  std::string::npos);
    }
}

// F2 opens the in-place edit of the current call's comment, from whichever cell is current,
// for a user who may change call files only: the comment is written into the recording.
TEST_F(ZelDBListViewTest, F2EditsTheCurrentCallsCommentForThoseWhoMayChangeCalls) {
    ZelSecurity::Configure({"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", "Adm1n-initial", "0p-initial",
                            index.dir.path()});
    const struct {
        const char* user;  // null: nobody logged in
        const char* password;
        bool edits;
    } cases[] = {
        {"Sonnex", "Adm1n-initial", true},
        {"operator", "0p-initial", false},  // sees every call, may change none
        {nullptr, nullptr, false},
    };
    const int item = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "nobody");
        if (c.user) {
            ASSERT_TRUE(ZelSecurity::Instance()->Login(c.user, c.password));
        }
        // A cell other than the comment is made current, so F2 has to find the comment column by
        // itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(item, kCallerId));
        ASSERT_EQ(Model()->GetFocusedItem(), item);
        ASSERT_EQ(Editor(), nullptr);
        QTest::keyClick(view.get(), Qt::Key_F2);
        QLineEdit* editor = Editor();
        EXPECT_EQ(editor != nullptr, c.edits);
        if (editor) {
            const QRect cell = view->visualRect(Model()->index(item, Model()->SectionOf(kComment)));
            EXPECT_TRUE(editor->geometry().intersects(cell));
            const std::string path = Model()->GetCurrentPath();
            editor->selectAll();
            QTest::keyClicks(editor, "call back Monday");
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            ZelFile recording;
            ASSERT_TRUE(recording.Open(path));
            EXPECT_EQ(recording.GetComment(), "call back Monday");
        }
        // Ends the login so that the next case starts with nobody signed in, which the last case
        // relies on.
        ZelSecurity::Instance()->LogOff();
    }
}

// Ctrl+S saves the list: a list never saved asks where, as Save List As does; from then on
// (and for a list opened from a saved list) it goes back to its file without asking.
TEST_F(ZelDBListViewTest, CtrlSSavesTheListToItsFileAskingOnlyTheFirstTime) {
    const std::string file = index.dir.File("Morning.zll");
    int asked = 0;
    // The answer has no extension, yet the file expected is "Morning.zll". Calls are counted, so a
    // save without asking shows as an unchanged number.
    view->SetSaveListChooser([&] {
        ++asked;
        return QString::fromStdString(index.dir.File("Morning"));
    });
    QSignalSpy saved(view.get(), &ZelDBListView::listSaved);
    QTest::keyClick(view.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.front().front().toString().toStdString(), file);
    std::vector<std::string> names;
    ASSERT_TRUE(LoadFileList(file, names));
    EXPECT_EQ(names.size(), 28u);

    // Two calls fewer, saved again to the same file.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(0, kCallerId));
    // Row 0 and then row 1 with Shift select two calls; EditClear takes them off the list, and 28
    // - 2 leaves 26 names in the file.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellPoint(1, kCallerId));
    ASSERT_TRUE(view->RunCommand(Command::EditClear));
    ASSERT_TRUE(WaitForView(*Model()));
    QTest::keyClick(view.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(saved.count(), 2);
    ASSERT_TRUE(LoadFileList(file, names));
    EXPECT_EQ(names.size(), 26u);

    // A list opened from the saved list saves back into it.
    auto reopened = std::make_unique<CSonnexDoc>(index.cache);
    ASSERT_TRUE(reopened->OnOpenDocument(file));
    ZelDBListView other(reopened.release(), &config);
    other.Setup("United States", "89");
    ASSERT_TRUE(WaitForView(*other.Model()));
    // Counts into the same variable, so asked still at 1 further down shows that the reopened list
    // knew its file.
    other.SetSaveListChooser([&] {
        ++asked;
        return QString();
    });
    other.show();
    QTest::mouseClick(other.viewport(), Qt::LeftButton, {},
                      other.visualRect(other.Model()->index(0, 0)).center());
    ASSERT_TRUE(other.RunCommand(Command::EditClear));
    ASSERT_TRUE(WaitForView(*other.Model()));
    QTest::keyClick(&other, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(LoadFileList(file, names));
    EXPECT_EQ(names.size(), 25u);
}

// "Open Containing Folder" asks the desktop's file manager to show the call's recording, so
// that it is selected in its folder; only for a user who may browse the folders.
TEST_F(ZelDBListViewTest, OpenContainingFolderShowsTheRecordingSelectedInItsFolder) {
    // Made first because it sets the bus address for the process; the command must connect to this
    // bus and not to the desktop's.
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.Ready());
    ZelSecurity::Configure({"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", "Adm1n-initial", "0p-initial",
                            index.dir.path()});
    ASSERT_TRUE(ZelSecurity::Instance()->Login("Sonnex", "Adm1n-initial"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(4, kCallerId));
    const std::string path = Model()->GetCurrentPath();
    ASSERT_FALSE(path.empty());
    std::unique_ptr<QMenu> menu(view->CreateItemMenu(4, kCallerId));
    QAction* open = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Open Containing Folder"))
            open = action;
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    // The request is answered before trigger() returns, so the list can be read at once. The
    // recording is named by a file URL, not a path, and joining with '|' makes a second item show
    // up as a difference.
    EXPECT_EQ(fileManager.Shown().join(QLatin1Char('|')).toStdString(),
              QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());

    ZelSecurity::Instance()->LogOff();
    EXPECT_FALSE(view->IsCommandEnabled(Command::OpenContainingFolder));
}

// Walks the list with the keyboard and checks that each step gives one signal with the path of the
// new row, and selects that row. From row 0 the steps go to 1, 2, 1, then 27 for End in a list of
// 28, and back to 0.
TEST_F(ZelDBListViewTest, KeysMoveTheCurrentCallAndThePlayerIsTold) {
    QSignalSpy current(view.get(), &ZelDBListView::currentCallChanged);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(0, kCallerId));
    ASSERT_GE(current.count(), 1);
    // An item of -1 marks Page Down, whose distance depends on the height of the view; landing
    // beyond row 1 is enough.
    const struct {
        Qt::Key key;
        int item;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                 {Qt::Key_End, 27}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1}};
    for (const auto& step : steps) {
        current.clear();
        QTest::keyClick(view.get(), step.key);
        ASSERT_EQ(current.count(), 1) << step.key;
        const int item = Model()->GetFocusedItem();
        if (step.item >= 0)
            EXPECT_EQ(item, step.item) << step.key;
        else
            EXPECT_GT(item, 1);
        const std::string path = current.front().front().toString().toStdString();
        EXPECT_EQ(path.substr(path.rfind('/') + 1), Name(item));
        EXPECT_TRUE(Model()->SelectionModel()->isRowSelected(item, {}));
    }
    EXPECT_EQ(view->SelectedCallCount(), 1);
    EXPECT_EQ(view->TotalCallCount(), 28);
}

// A list whose query fails is not left as an empty list without a word: the person is told.
TEST_F(ZelDBListViewTest, ARefreshWhoseQueryFailsTellsThePerson) {
    // With the table renamed the list's query fails; it gets its name back once the wait for the
    // box is over.
    index.Query("ALTER TABLE [extensions] RENAME TO [extensions_away]");
    ModalDriver boxes;
    QTest::keyClick(view.get(), Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 20000));
    index.Query("ALTER TABLE [extensions_away] RENAME TO [extensions]");
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().startsWith(QStringLiteral("The calls could not be listed")))
        << boxes.texts.front().toStdString();
    EXPECT_EQ(view->TotalCallCount(), 0);

    // A list whose build failed before it had a window says so once it has one.
    index.Query("ALTER TABLE [extensions] RENAME TO [extensions_away]");
    auto* failed = new CSonnexDoc(index.cache);
    // This build has to have failed by the time the call returns, because the table gets its name
    // back on the next line.
    failed->CreateCallsList(false);
    index.Query("ALTER TABLE [extensions_away] RENAME TO [extensions]");
    ASSERT_TRUE(failed->BuildFailed());
    ZelDBListView second(failed, &config);
    second.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 2; }, 20000));

    // A refresh that works says nothing.
    QTest::keyClick(view.get(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->TotalCallCount() == 28; }, 20000));
    // A box could come after the rows, so there is a short wait before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(boxes.texts.size(), 2);
}

TEST_F(ZelDBListViewTest, CtrlSpacePlaysOrStopsAsThePlayerStands) {
    // Playing needs a user who may listen to calls.
    ZelSecurity::Configure({"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", "Adm1n-initial", "0p-initial",
                            index.dir.path()});
    ASSERT_TRUE(ZelSecurity::Instance()->Login("Sonnex", "Adm1n-initial"));
    bool playing = false;
    view->SetPlayingQuery([&playing] { return playing; });
    QSignalSpy play(view.get(), &ZelDBListView::playRequested);
    QSignalSpy stop(view.get(), &ZelDBListView::stopRequested);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(3, kCallerId));
    // Pass one: not playing, so Ctrl+Space adds a play request and the counts are 1 and 0. Pass
    // two: playing, so it adds a stop request and they are 1 and 1, as the spies are not cleared
    // in between. The menu has to name the same action.
    for (const bool nowPlaying : {false, true}) {
        playing = nowPlaying;
        QTest::keyClick(view.get(), Qt::Key_Space, Qt::ControlModifier);
        EXPECT_EQ(play.count(), 1) << nowPlaying;
        EXPECT_EQ(stop.count(), nowPlaying ? 1 : 0) << nowPlaying;
        std::unique_ptr<QMenu> menu(view->CreateItemMenu(3, kCallerId));
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text();
        EXPECT_TRUE(texts.contains(nowPlaying ? QStringLiteral("Stop\t(space)")
                                              : QStringLiteral("Play\t(space)")))
            << texts.join('|').toStdString();
    }
}

}  // namespace
