/*
 * Runs a BookmarksPane against a recording file in a temporary directory and checks the rows
 * shown, the signals sent and what ends up in the file. The fixture writes a recording with three
 * bookmarks and supplies hooks that answer the pane's questions about rights and deletion from its
 * own members, so a test steers the pane by changing those. Stored and Store open the file apart
 * from the pane, which lets a test check what was saved or imitate a change made by another
 * window. OnCurrentCall has to come before a test can work with rows.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "audio/NullSoundOutput.h"
#include "audio/panes/AudioPlayerPane.h"
#include "audio/panes/AudioWaveCtrl.h"
#include "audio/panes/BookmarksPane.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "recording/ZelFile.h"
#include "security/ZelRights.h"
#include "settings/XMLSettings.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/settings/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

// Readable failures.
void PrintTo(const Bookmark& bookmark, std::ostream* out) {
    *out << "{\"" << bookmark.name << "\", " << bookmark.start << ", " << bookmark.end << "}";
}

namespace {

using Bookmarks = std::vector<Bookmark>;

class BookmarksPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        // The name appears in the recording's log entries, such as "User 'anna': Saving Bookmarks,
        // 3 entries." It is kept outside the fixture, so TearDown clears it again.
        SetLoggedInUserName("anna");
        path = dir.File("call.zel");
        audio_fixture::WriteRecording(path, audio_fixture::Ramp(16000, 13), initial);
        BookmarksPane::Hooks hooks;
        // The hooks read rights and answerYes at the time they are called, so a test can change
        // either after the pane is built.
        hooks.hasRight = [this](uint32_t mask) { return ZelRight::Holds(rights, mask); };
        hooks.confirm = [this](const QString& question) {
            questions << question;
            return answerYes;
        };
        pane = std::make_unique<BookmarksPane>(nullptr, hooks);
        pane->resize(400, 300);
        // Delete and Rename stay disabled without an active list, so the fixture turns it on for
        // the tests that use them.
        pane->SetListActive(true);
    }
    void TearDown() override {
        pane.reset();
        SetLoggedInUserName("");
    }

    QString Path() const { return QString::fromStdString(path); }
    QTreeWidget& List() const { return *pane->List(); }
    // topLevelItem returns null for a row that doesn't exist, so the caller has to be sure of the
    // row count first.
    QStringList Row(int row) const {
        QTreeWidgetItem* item = List().topLevelItem(row);
        return {item->text(0), item->text(1), item->text(2)};
    }
    void SelectRows(std::initializer_list<int> rows) {
        List().clearSelection();
        for (int row : rows)
            List().topLevelItem(row)->setSelected(true);
    }
    bool Enabled(int command) const { return pane->Action(command)->isEnabled(); }

    // Reads the file through a ZelFile of its own, so it sees what was saved and not the pane's
    // copy. It uses EXPECT because googletest's ASSERT macros return without a value and so need a
    // void function.
    Bookmarks Stored() const {
        ZelFile file;
        Bookmarks list;
        EXPECT_TRUE(file.Open(path));
        EXPECT_TRUE(file.GetBookmarks(list));
        return list;
    }
    // Changes the file behind the pane's back: the pane keeps its old list until something makes
    // it read the recording again.
    void Store(const Bookmarks& list) {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.SetBookmarks(list));
        ASSERT_TRUE(file.Save());
    }

    // Opens the in-place editor of a row as Rename does, types `name` and ends the edit with
    // `key` (Return keeps it, Escape cancels).
    void RenameRow(int row, const QString& name, Qt::Key key) {
        SelectRows({row});
        pane->RunCommand(BookmarksPane::kRename);
        // The view holds an open editor as the index widget of column 0, and null means Rename
        // opened none. The ASSERT below ends this helper, not the test that called it.
        auto* editor = qobject_cast<QLineEdit*>(List().indexWidget(List().model()->index(row, 0)));
        ASSERT_NE(editor, nullptr);
        editor->setText(name);
        QTest::keyClick(editor, key);
        // The editor hands its text over in a queued call, and the pane saves in another.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    QApplication& app = TestApplication();
    TempDir dir;
    std::string path;
    // Start and end are sample numbers; the recording has 16000 samples, two seconds at 8000 a
    // second.
    Bookmarks initial = {{"greeting", 800, 4000}, {"promise", 8000, 12000}, {"end", 14000, 15999}};
    uint32_t rights = ZelRight::kFullAccess;
    QStringList questions;  // asked before deleting
    bool answerYes = true;
    std::unique_ptr<BookmarksPane> pane;
};

TEST_F(BookmarksPaneTest, ListsTheCallsBookmarksAndEmptiesWhenTheCallGoes) {
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Bookmarks"));
    EXPECT_EQ(pane->objectName(), QStringLiteral("Pane-393"));
    pane->OnCurrentCall(Path());
    ASSERT_EQ(List().topLevelItemCount(), 3);
    EXPECT_EQ(Row(0), QStringList({"greeting", "00:00.1", "00:00.5"}));
    EXPECT_EQ(Row(1), QStringList({"promise", "00:01.0", "00:01.5"}));
    // Times are cut to tenths, not rounded: 14000 / 8000 = 1.75 shows as 1.7, and 15999 / 8000,
    // just under 2, shows as 1.9.
    EXPECT_EQ(Row(2), QStringList({"end", "00:01.7", "00:01.9"}));

    pane->OnCallCleared();
    EXPECT_EQ(List().topLevelItemCount(), 0);

    // Told again about the same call after it changed elsewhere: the list follows the file.
    pane->OnCurrentCall(Path());
    Store({{"only", 10, 20}});
    pane->OnCurrentCall(Path());
    ASSERT_EQ(List().topLevelItemCount(), 1);
    EXPECT_EQ(Row(0).front(), QStringLiteral("only"));

    LogCapture log;
    const std::string broken = dir.File("broken.zel");
    WriteWholeFile(broken, "not a recording");
    // The rows of the previous call have to go even though the new file can't be read.
    pane->OnCurrentCall(QString::fromStdString(broken));
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_TRUE(log.Has("Bookmarks - Failed to open file '" + broken + "'.\n"));
}

TEST_F(BookmarksPaneTest, AClickSelectsTheRangeInThePlayerAndADoubleClickPlaysIt) {
    AudioPlayerPane::Hooks hooks;
    hooks.hasRight = [](uint32_t) { return true; };
    hooks.device = [] { return std::make_unique<NullSoundOutput>(); };
    AudioPlayerPane player(nullptr, hooks);
    // These two connections are the link between pane and player: a click sends a range, and a
    // double click also asks for playback.
    QObject::connect(pane.get(), &BookmarksPane::rangeSelected, &player,
                     &AudioPlayerPane::SelectRange);
    QObject::connect(pane.get(), &BookmarksPane::playRequested, &player,
                     &AudioPlayerPane::PlaySelectionUnlessPlaying);
    QSignalSpy loaded(&player, &AudioPlayerPane::CallLoaded);
    player.OnCallSelected(Path());
    ASSERT_TRUE(loaded.wait(10000));
    pane->OnCurrentCall(Path());
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));

    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the tree widget itself.
    const auto centre = [&](int row) {
        return List().visualItemRect(List().topLevelItem(row)).center();
    };
    // As a mouse sends it: a click, then the second press as a double click.
    const auto doubleClick = [&](int row) {
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, centre(row));
        QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, centre(row));
    };
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(player.Wave()->SelectionStart(), 8000);
    EXPECT_EQ(player.Wave()->SelectionEnd(), 12000);
    EXPECT_EQ(player.Engine()->GetState(), PlaybackEngine::State::Stopped);

    doubleClick(0);
    EXPECT_EQ(player.Wave()->SelectionStart(), 800);
    EXPECT_EQ(player.Engine()->GetState(), PlaybackEngine::State::Playing);
    EXPECT_EQ(player.Engine()->RangeStart(), 800);
    EXPECT_EQ(player.Engine()->RangeEnd(), 4000);

    // Playing already: the new range is selected, playback goes on where it was.
    doubleClick(2);
    EXPECT_EQ(player.Wave()->SelectionStart(), 14000);
    EXPECT_EQ(player.Engine()->GetState(), PlaybackEngine::State::Playing);
    EXPECT_EQ(player.Engine()->RangeStart(), 800);
    player.Engine()->Stop();
}

TEST_F(BookmarksPaneTest, RenameWritesTheRecordingAndItsFileLog) {
    pane->OnCurrentCall(Path());
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    QSignalSpy changed(pane.get(), &BookmarksPane::bookmarksChanged);
    QSignalSpy recording(pane.get(), &BookmarksPane::recordingChanged);

    // The cancelled edit must send nothing, so the single signal counted further down belongs to
    // the Return edit alone.
    RenameRow(1, QStringLiteral("ignored"), Qt::Key_Escape);
    EXPECT_EQ(Stored(), initial);
    EXPECT_EQ(changed.count(), 0);

    LogCapture log;
    RenameRow(1, QStringLiteral("offer"), Qt::Key_Return);
    Bookmarks expected = initial;
    expected[1].name = "offer";
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Row(1).front(), QStringLiteral("offer"));
    EXPECT_TRUE(log.Has("Bookmarks - Saving bookmarks to file: '" + path + "'.\n"));
    EXPECT_NE(audio_fixture::FileLog(path).find("User 'anna': Saving Bookmarks, 3 entries.\n"),
              std::string::npos);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), Path());
    EXPECT_EQ(changed.at(0).at(1).value<Bookmarks>(), expected);
    ASSERT_EQ(recording.count(), 1);
    EXPECT_EQ(recording.at(0).at(0).toString(), Path());

    // An empty name is a name.
    RenameRow(0, QString(), Qt::Key_Return);
    // The expected list still has "offer" from the edit before, so this also checks that a second
    // save keeps the first one's change.
    expected[0].name.clear();
    EXPECT_EQ(Stored(), expected);
}

struct DeleteCase {
    const char* what;
    Bookmarks before;
    std::vector<int> rows;
    Bookmarks after;
};

TEST_F(BookmarksPaneTest, DeleteRemovesExactlyTheSelectedRows) {
    // Two bookmarks share the name "x", so deleting by name would take both where the first case
    // removes just row 1. With rows 0 and 2, removing row 0 first would shift the other to row 1,
    // so rows count by their place before the deletion.
    const DeleteCase cases[] = {
        {"second of two with one name",
         {{"x", 100, 200}, {"x", 300, 400}, {"y", 500, 600}},
         {1},
         {{"x", 100, 200}, {"y", 500, 600}}},
        {"first and last",
         {{"x", 100, 200}, {"x", 300, 400}, {"y", 500, 600}},
         {0, 2},
         {{"x", 300, 400}}},
        {"all", {{"a", 1, 2}, {"b", 3, 4}}, {0, 1}, {}},
    };
    for (const DeleteCase& c : cases) {
        Store(c.before);
        pane->OnCurrentCall(Path());
        List().clearSelection();
        for (int row : c.rows)
            List().topLevelItem(row)->setSelected(true);
        QSignalSpy changed(pane.get(), &BookmarksPane::bookmarksChanged);
        pane->RunCommand(BookmarksPane::kDelete);
        EXPECT_EQ(Stored(), c.after) << c.what;
        EXPECT_EQ(pane->Shown(), c.after) << c.what;
        EXPECT_EQ(List().topLevelItemCount(), static_cast<int>(c.after.size())) << c.what;
        ASSERT_EQ(changed.count(), 1) << c.what;
        EXPECT_EQ(changed.at(0).at(1).value<Bookmarks>(), c.after) << c.what;
        // The entry counts what is left: 2, 1 and 0 for the three cases. As the numbers differ, an
        // entry from an earlier case can't satisfy a later one.
        const std::string entry =
            "User 'anna': Saving Bookmarks, " + std::to_string(c.after.size()) + " entries.\n";
        EXPECT_NE(audio_fixture::FileLog(path).find(entry), std::string::npos) << c.what;
    }
}

// Delete (the key, as a person presses it) asks first; No leaves the recording as it was.
TEST_F(BookmarksPaneTest, DeleteAsksFirstAndNoKeepsTheBookmarks) {
    pane->show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    pane->OnCurrentCall(Path());
    QSignalSpy changed(pane.get(), &BookmarksPane::bookmarksChanged);
    // The cases share one recording, so their order matters: the two answered No leave all three
    // bookmarks for the next one, and the Yes that removes "promise" comes last.
    const struct {
        std::initializer_list<int> rows;
        bool yes;
        const char* question;
        Bookmarks after;
    } cases[] = {
        {{1}, false, "Delete bookmark 'promise'?", initial},
        {{0, 2}, false, "Delete these 2 bookmarks?", initial},
        {{1}, true, "Delete bookmark 'promise'?", {initial[0], initial[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // Emptied so that the comparison below proves exactly one question for this key press.
        questions.clear();
        answerYes = c.yes;
        SelectRows(c.rows);
        List().setFocus();
        QTest::keyClick(&List(), Qt::Key_Delete);
        EXPECT_EQ(questions, QStringList{QString::fromLatin1(c.question)});
        EXPECT_EQ(Stored(), c.after);
        EXPECT_EQ(pane->Shown(), c.after);
    }
    EXPECT_EQ(changed.count(), 1);
    // A No that saved the unchanged list anyway would leave this entry; the one Yes saves 2
    // bookmarks.
    EXPECT_EQ(audio_fixture::FileLog(path).find("Saving Bookmarks, 3 entries"), std::string::npos);
}

TEST_F(BookmarksPaneTest, ARecordingChangedSinceTheListWasReadIsLeftAlone) {
    pane->OnCurrentCall(Path());
    const Bookmarks elsewhere = {{"promise", 8000, 12000}, {"end", 14000, 15999}};
    Store(elsewhere);  // another window deleted "greeting" meanwhile
    // Row 0 is "greeting" in the pane's old list but "promise" in the file by now, so deleting by
    // position alone would remove the wrong bookmark.
    SelectRows({0});
    QSignalSpy changed(pane.get(), &BookmarksPane::bookmarksChanged);
    LogCapture log;
    pane->RunCommand(BookmarksPane::kDelete);
    EXPECT_EQ(Stored(), elsewhere);
    EXPECT_EQ(pane->Shown(), elsewhere);  // reloaded
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.AnyContains("Bookmarks - ### WARNING ###"));
    EXPECT_EQ(audio_fixture::FileLog(path).find("Saving Bookmarks"), std::string::npos);

    // A recording that cannot be opened any more: nothing written, the failure logged.
    pane->OnCurrentCall(Path());
    SelectRows({0});
    // The list was read while the file still existed, so the failure comes at the save. The rows
    // then have to go, as there is no recording left to reload them from.
    std::remove(path.c_str());
    pane->RunCommand(BookmarksPane::kDelete);
    EXPECT_TRUE(
        log.Has("Bookmarks - *** ERROR ** While saving bookmarks to file: '" + path + "'.\n"));
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_EQ(changed.count(), 0);
}

struct EnableCase {
    const char* what;
    uint32_t rights;
    bool listActive;
    std::vector<int> rows;
    bool remove, rename;
};

TEST_F(BookmarksPaneTest, DeleteAndRenameNeedTheModifyRightASelectionAndAnActiveList) {
    pane->OnCurrentCall(Path());
    // "two rows" separates the commands: Delete takes several rows, Rename needs exactly one. It
    // also shows that kModifyCallFiles is enough without full access.
    const EnableCase cases[] = {
        {"one row", ZelRight::kFullAccess, true, {1}, true, true},
        {"two rows", ZelRight::kModifyCallFiles, true, {0, 2}, true, false},
        {"no row", ZelRight::kFullAccess, true, {}, false, false},
        {"listen only", ZelRight::kListenToCalls, true, {1}, false, false},
        {"no list active", ZelRight::kFullAccess, false, {1}, false, false},
    };
    for (const EnableCase& c : cases) {
        rights = c.rights;
        pane->SetListActive(c.listActive);
        List().clearSelection();
        for (int row : c.rows)
            List().topLevelItem(row)->setSelected(true);
        // Changing rights gives the pane no notice by itself; this call makes it work out the
        // enabled states again.
        pane->UpdateCommands();
        EXPECT_EQ(Enabled(BookmarksPane::kDelete), c.remove) << c.what;
        EXPECT_EQ(Enabled(BookmarksPane::kRename), c.rename) << c.what;
    }
    // Without the right the command does nothing, whoever sends it.
    rights = ZelRight::kListenToCalls;
    // The last case left the list inactive. Turning it on again makes the missing right the one
    // reason left for a refusal.
    pane->SetListActive(true);
    SelectRows({0});
    // RunCommand is called directly and not through the QAction, so a disabled action alone would
    // not stop the deletion.
    pane->RunCommand(BookmarksPane::kDelete);
    EXPECT_EQ(Stored(), initial);
}

// Rename and Delete ask once more where the recording is written: a refusal there (the
// right taken away while the commands were enabled) leaves the file and the list as they were.
TEST_F(BookmarksPaneTest, ARefusalWhereTheRecordingIsWrittenLeavesItAsItWas) {
    std::vector<std::string> refused;
    BookmarksPane::Hooks hooks;
    // hasRight says yes throughout, so a refusal can come from permitChange alone. No confirm hook
    // is set, and Delete is still expected to get as far as permitChange.
    hooks.hasRight = [](uint32_t) { return true; };
    hooks.permitChange = [&refused](uint32_t mask, const std::string& change) {
        EXPECT_EQ(mask, ZelRight::kModifyCallFiles);
        refused.push_back(change);
        return false;
    };
    pane = std::make_unique<BookmarksPane>(nullptr, hooks);
    pane->SetListActive(true);
    pane->OnCurrentCall(Path());
    // The raw bytes are kept so that a change outside the bookmarks would show up too.
    const std::string before = ReadWholeFile(path);

    SelectRows({1});
    pane->RunCommand(BookmarksPane::kDelete);
    RenameRow(0, QStringLiteral("renamed"), Qt::Key_Return);
    // Comparing inside EXPECT_TRUE makes a failure print the message and not the contents of both
    // files.
    EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
    EXPECT_EQ(refused.size(), 2u);
    EXPECT_EQ(pane->Shown(), initial);
    // The text typed into the editor must not stay in the row once the save is refused.
    EXPECT_EQ(Row(0).front(), QStringLiteral("greeting"));
}

TEST_F(BookmarksPaneTest, ColumnWidthsComeFromAndGoToTheUserConfiguration) {
    EXPECT_EQ(List().columnWidth(0), 80);
    EXPECT_EQ(List().columnWidth(1), 60);
    EXPECT_EQ(List().columnWidth(2), 60);

    const std::string file = dir.File("Config.xml");
    XMLSettings config;
    config.Load(file);
    // The value holds three widths separated by spaces. The third is missing here and falls back
    // to its default of 60, just as the unreadable second does.
    config.PutString("BookmarksView.Columns", "120 abc");  // the unreadable one keeps its default
    pane->SetConfiguration(&config);
    EXPECT_EQ(List().columnWidth(0), 120);
    EXPECT_EQ(List().columnWidth(1), 60);
    EXPECT_EQ(List().columnWidth(2), 60);

    List().header()->resizeSection(2, 95);
    // qWaitFor runs the event loop between tries, so the save may follow the resize with a delay.
    // The whole string is written anew, with 60 where "abc" stood.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        XMLSettings saved;
        saved.Load(file);
        return saved.GetString("BookmarksView.Columns") == "120 60 95";
    }));
}

}  // namespace
