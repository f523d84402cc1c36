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
#include "lists/ZelListColumns.h"
#include "lists/panes/ZelDBListView.h"
#include "recording/ZelFile.h"
#include "security/ZelSecurity.h"
#include "tests/lists/ListFixtures.h"
#include "tests/support/TestApplication.h"
#include "ui/CommandIds.h"

using namespace list_columns;

namespace {

// A session bus of the test's own with a file manager on it that notes what it is asked to
// show. Made before anything in the process uses the session bus.
class FakeFileManager {
public:
    FakeFileManager() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return;
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // Calls to it block the caller's thread, so it answers from a thread of its own.
        m_thread.start();
        m_object.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_object,
            [this, address] {
                QDBusConnection bus = QDBusConnection::connectToBus(address, kName);
                m_ready = bus.registerVirtualObject(kPath, &m_object) &&
                          bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
            },
            Qt::BlockingQueuedConnection);
    }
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
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
            if (message.member() != QStringLiteral("ShowItems") || message.arguments().isEmpty())
                return false;
            {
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
    QPoint HeaderPoint(int columnId) const {
        QHeaderView* header = view->horizontalHeader();
        const int section = Model()->SectionOf(columnId);
        return {header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                header->height() / 2};
    }
    // The in-place edit now shown (one that was closed waits for deletion, hidden).
    QLineEdit* Editor() const {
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
    XMLAppConfig config;
    std::unique_ptr<ZelDBListView> view;
};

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
        while (item < Model()->rowCount() && Name(item) != c.name)
            ++item;
        ASSERT_LT(item, Model()->rowCount());
        view->scrollTo(Model()->index(item, Model()->SectionOf(kDirection)));
        QApplication::processEvents();
        const QRect cell = view->visualRect(Model()->index(item, Model()->SectionOf(kDirection)));
        const QImage shown = view->viewport()->grab(cell).toImage();
        const QRgb background = shown.pixel(1, 1);
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ink += shown.pixel(x, y) != background;
        EXPECT_GT(ink, 10);

        QHelpEvent hover(QEvent::ToolTip, cell.center(),
                         view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &hover);
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
        QToolTip::hideText();
    }
}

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
    const int commented = blank == 0 ? 1 : 0;
    auto pathOf = [&](int item) {
        Model()->SetCurrentItem(item);
        return Model()->GetCurrentPath();
    };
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
        const std::string mainLog = ReadWholeFile(MainLog()->GetCurrentPath());
        editAndEnd(c.item, c.typed, c.key);
        EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
        EXPECT_EQ(ReadWholeFile(MainLog()->GetCurrentPath()).find("Saving comment", mainLog.size()),
                  std::string::npos);
    }
}

// "Open Containing Folder" asks the desktop's file manager to show the call's recording, so
// that it is selected in its folder; only for a user who may browse the folders.
TEST_F(ZelDBListViewTest, OpenContainingFolderShowsTheRecordingSelectedInItsFolder) {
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
    EXPECT_EQ(fileManager.Shown().join(QLatin1Char('|')).toStdString(),
              QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());

    ZelSecurity::Instance()->LogOff();
    EXPECT_FALSE(view->IsCommandEnabled(Command::OpenContainingFolder));
}

TEST_F(ZelDBListViewTest, KeysMoveTheCurrentCallAndThePlayerIsTold) {
    QSignalSpy current(view.get(), &ZelDBListView::currentCallChanged);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, CellPoint(0, kCallerId));
    ASSERT_GE(current.count(), 1);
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
