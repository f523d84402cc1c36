/*
 * Drives an audio player pane through recordings written to a temporary folder and checks what its
 * wave, ruler, engine and commands show afterwards. Selecting a call starts a load that ends in a
 * signal, so the tests wait for that signal before they look at anything. Questions, rights and
 * the sound device reach the pane through hooks that read the fixture's fields, which lets a test
 * change an answer or a right between two steps. After a change of rights the tests ask the pane
 * to refresh its commands before reading their enabled state. Edits are checked by opening or
 * reading the recording again, not just by looking at the pane.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <filesystem>

#include "audio/NullSoundOutput.h"
#include "audio/panes/AudioPlayerPane.h"
#include "audio/panes/AudioWaveCtrl.h"
#include "audio/panes/WaveRulerCtrl.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"
#include "security/ZelRights.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

namespace {

using State = PlaybackEngine::State;

// Each test gets a fresh folder, a two-second recording with one bookmark and a pane that has
// nothing selected yet. The fields below start out permissive, with full rights and every question
// answered yes, and a test narrows what it is about.
class AudioPlayerPaneTest : public ::testing::Test {
protected:
    static constexpr int64_t kCount = 16000;  // two seconds

    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        // The user name is global state. It turns up in the recording's log when a bookmark is
        // added, and TearDown clears it for the next test.
        SetLoggedInUserName("anna");
        path = dir.File("call.zel");
        samples = audio_fixture::Ramp(kCount, 13);
        // The bookmark covers samples 800 to 4000, which is 0.1 s to 0.5 s.
        audio_fixture::WriteRecording(path, samples, {{"greeting", 800, 4000}});
        pane = std::make_unique<AudioPlayerPane>(nullptr, Hooks());
        pane->resize(600, 250);
    }
    void TearDown() override {
        // The pane goes first, while the fields its hooks point to and the folder with its
        // recording still exist.
        pane.reset();
        SetLoggedInUserName("");
    }

    // The lambdas capture the fixture, not the present values, so a later change to a field counts
    // the next time the pane asks. The pane must therefore not outlive the fixture.
    AudioPlayerPane::Hooks Hooks() {
        AudioPlayerPane::Hooks hooks;
        hooks.hasRight = [this](uint32_t mask) { return ZelRight::Holds(rights, mask); };
        // Access is granted for the one field name only, so a pane that asked about another field
        // would find its command disabled.
        hooks.hasFieldAccess = [this](const std::string& field) {
            return field == "Bookmark" && fieldAccess;
        };
        hooks.confirm = [this](const QString& question) {
            asked = question;
            return answerYes;
        };
        hooks.askBookmarkName = [this]() -> std::optional<QString> { return bookmarkName; };
        hooks.showError = [this](const QString& text) { shownError = text; };
        // Ownership passes to the caller; the fixture keeps just a guarded pointer, to read what
        // was played.
        hooks.device = [this] {
            auto device = std::make_unique<NullSoundOutput>();
            last = device.get();
            return device;
        };
        return hooks;
    }

    // Selects a call and waits until the pane has it (loading runs off the window's thread).
    bool Select(const std::string& file) {
        // The spy has to exist before the selection is made, or a quick load could signal before
        // anyone listens.
        QSignalSpy loaded(pane.get(), &AudioPlayerPane::CallLoaded);
        pane->OnCallSelected(QString::fromStdString(file));
        // The second signal argument tells whether the call loaded. A failed load and ten seconds
        // without a signal both return false.
        return loaded.wait(10000) && loaded.takeFirst().at(1).toBool();
    }

    bool Enabled(int command) const { return pane->Action(command)->isEnabled(); }
    AudioWaveCtrl& Wave() const { return *pane->Wave(); }
    bool WaitForStop() {
        // An engine that has already stopped will not signal again, so waiting for it would only
        // run into the timeout.
        if (pane->Engine()->GetState() == State::Stopped)
            return true;
        QSignalSpy stopped(pane->Engine(), &PlaybackEngine::Stopped);
        return stopped.wait(10000);
    }

    // Declared first because members are initialised in order: the application must exist before
    // any widget is made.
    QApplication& app = TestApplication();
    TempDir dir;
    std::string path;
    std::vector<int16_t> samples;
    uint32_t rights = ZelRight::kFullAccess;
    bool fieldAccess = true;
    bool answerYes = true;
    QString asked, shownError;
    // An empty optional plays the user who cancels the name question.
    std::optional<QString> bookmarkName = QStringLiteral("promise");
    // Turns null by itself when the device is deleted, so it has to be tested before use.
    QPointer<NullSoundOutput> last;
    std::unique_ptr<AudioPlayerPane> pane;
};

TEST_F(AudioPlayerPaneTest, ASelectedCallIsLoadedAndAnUnreadableOneLeavesThePaneEmpty) {
    EXPECT_FALSE(Enabled(AudioPlayerPane::kPlay));
    ASSERT_TRUE(Select(path));
    EXPECT_EQ(Wave().SampleCount(), kCount);
    ASSERT_EQ(Wave().Bookmarks().size(), 1u);
    EXPECT_EQ(Wave().Bookmarks()[0].name, "greeting");
    EXPECT_EQ(pane->TimeText(), QStringLiteral("00:00.0 / 00:02.0"));
    EXPECT_TRUE(Enabled(AudioPlayerPane::kPlay));

    // 12000 samples at 8000 a second are 1.5 s; moving the cursor changes the time text without
    // any playback.
    Wave().SetCursor(12000);
    EXPECT_EQ(pane->TimeText(), QStringLiteral("00:01.5 / 00:02.0"));

    const std::string broken = dir.File("broken.zel");
    audio_fixture::WriteRecording(dir.File("unused.zel"), samples);
    FILE* f = std::fopen(broken.c_str(), "wb");
    std::fputs("not a recording", f);
    std::fclose(f);
    EXPECT_FALSE(Select(broken));
    // A good call was loaded just before, so these checks show that a failed load clears the old
    // wave, bookmarks, path and time.
    EXPECT_EQ(Wave().SampleCount(), 0);
    EXPECT_TRUE(Wave().Bookmarks().empty());
    EXPECT_TRUE(pane->CurrentPath().isEmpty());
    EXPECT_FALSE(Enabled(AudioPlayerPane::kPlay));
    EXPECT_EQ(pane->TimeText(), QStringLiteral("00:00.0 / 00:00.0"));
}

// A call that cannot be played says why over its empty wave; one cut short plays what there is
// and says how much that is. The next call that plays whole takes the message away.
TEST_F(AudioPlayerPaneTest, TheWaveSaysWhyACallCannotBePlayedOrEndsEarly) {
    const std::string broken = dir.File("broken.zel");
    WriteWholeFile(broken, "not a recording");
    const std::string secret = dir.File("secret.zel");
    {
        // The key store is shared by the whole process. The pass phrase is set only while the file
        // is written and then put back, so that the pane meets a recording it has no phrase for
        // and later tests find the store as it was.
        ZelKeyStore& keys = ZelKeyStore::Get();
        const ZelKeyStore::Snapshot before = keys.Copy();
        keys.SetEncryptionPassPhrase("known to the recorder only");
        keys.SetPolicyMode(3);
        audio_fixture::WriteRecording(secret, samples);
        keys.SetEncryptionPassPhrase(before.encryptionPassPhrase);
        keys.SetPolicyMode(before.policyMode);
    }
    // Eighteen seconds by its header, of which the copy kept nine: mu-law, a byte a sample, and
    // the audio is the file's last chunk.
    const std::string cut = dir.File("cut.zel");
    // 18 * 8000 samples take 144000 bytes of audio. Cutting 72000 bytes from the end leaves 72000
    // samples, the nine seconds the notice reports.
    audio_fixture::WriteCall(cut, audio_fixture::Ramp(18 * 8000),
                             audio_fixture::Header("201", "", 1700000000, 18));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 9 * 8000);

    struct Case {
        std::string path;
        bool plays;
        QString text;
    };
    const Case cases[] = {
        {dir.File("gone.zel"), false,
         QStringLiteral("This recording cannot be played: the file is missing.")},
        {broken, false,
         QStringLiteral("This recording cannot be played: it is damaged (LoadChunkInfo - not a "
                        "zel v6 file).")},
        {secret, false,
         QStringLiteral("This recording cannot be played: it is encrypted and no pass phrase set "
                        "opens it. Set its pass phrase in Encryption settings.")},
        {cut, true,
         QStringLiteral("This recording ends early: only 00:09 of 00:18 could be read.")},
    };
    // A child widget counts as visible only when its parents are shown, so without this the notice
    // checks would fail.
    pane->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Select(c.path), c.plays);
        EXPECT_TRUE(pane->Notice()->isVisible());
        EXPECT_EQ(pane->Notice()->text(), c.text);
        // The cut call keeps its 72000 readable samples, while the three that cannot be played
        // leave the wave empty.
        EXPECT_EQ(Wave().SampleCount(), c.plays ? 9 * 8000 : 0);
        EXPECT_EQ(Enabled(AudioPlayerPane::kPlay), c.plays);
        // Over the wave, within it.
        EXPECT_EQ(pane->Notice()->parentWidget(), &Wave());
        // The geometry is in the parent's coordinates, which is why it can be compared with the
        // wave's own rectangle.
        EXPECT_TRUE(Wave().rect().contains(pane->Notice()->geometry()));
    }
    ASSERT_TRUE(Select(path));
    EXPECT_FALSE(pane->Notice()->isVisible());
}

TEST_F(AudioPlayerPaneTest, OnlyTheLatestSelectionIsLoaded) {
    const std::string other = dir.File("other.zel");
    // Half as long as the first call, so the sample count alone tells which of the two was loaded.
    audio_fixture::WriteRecording(other, audio_fixture::Ramp(kCount / 2, 5));
    QSignalSpy loaded(pane.get(), &AudioPlayerPane::CallLoaded);
    // Clicked through quickly: the first call may be loading already when the second comes.
    pane->OnCallSelected(QString::fromStdString(path));
    pane->OnCallSelected(QString::fromStdString(other));
    ASSERT_TRUE(loaded.wait(10000));
    // Leaves time for a late signal from the first selection, which the count below would then
    // reveal.
    QTest::qWait(50);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), QString::fromStdString(other));
    EXPECT_EQ(Wave().SampleCount(), kCount / 2);
    EXPECT_EQ(pane->Engine()->Samples().size(), static_cast<size_t>(kCount / 2));

    // Play asked for while the call loads (a double click in a list) plays it once loaded;
    // a call selected meanwhile is not played.
    for (const bool selectAgain : {false, true}) {
        pane->OnCallSelected(QString::fromStdString(path));
        // Sent before the load has signalled, so the pane must remember the request. In the second
        // round the next selection has to drop it, and the engine stays stopped.
        pane->RunCommand(AudioPlayerPane::kPlay);
        if (selectAgain)
            pane->OnCallSelected(QString::fromStdString(other));
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_EQ(pane->Engine()->GetState(), selectAgain ? State::Stopped : State::Playing)
            << selectAgain;
        pane->RunCommand(AudioPlayerPane::kStop);
        // Brings the engine back to rest, so that the state seen in the next round comes from that
        // round alone.
        ASSERT_TRUE(WaitForStop());
    }

    // A call cleared while one loads stays cleared.
    pane->OnCallSelected(QString::fromStdString(path));
    pane->OnCallCleared();
    // Here the timeout is the expected result: 300 ms pass without any load being reported.
    EXPECT_FALSE(loaded.wait(300));
    EXPECT_EQ(Wave().SampleCount(), 0);
    EXPECT_TRUE(pane->CurrentPath().isEmpty());
}

TEST_F(AudioPlayerPaneTest, TheSameCallSelectedAgainIsReadAgain) {
    ASSERT_TRUE(Select(path));
    {
        // The block ends the life of this file object before the pane reads the same path again.
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.SetBookmarks({{"renamed", 800, 4000}, {"added", 9000, 9100}}));
        ASSERT_TRUE(file.Save());
    }
    ASSERT_TRUE(Select(path));  // the recording changed: the main window selects it again
    const std::vector<Bookmark> expected = {{"renamed", 800, 4000}, {"added", 9000, 9100}};
    EXPECT_EQ(Wave().Bookmarks(), expected);

    // A range chosen elsewhere is cut to the call.
    pane->SelectRange(12000, kCount + 500);
    EXPECT_EQ(Wave().SelectionStart(), 12000);
    EXPECT_EQ(Wave().SelectionEnd(), kCount);
    EXPECT_EQ(Wave().Cursor(), 12000);
}

// One row: the rights held, the engine state to reach, and which of the four transport commands
// should then be enabled.
struct EnableCase {
    const char* what;
    uint32_t rights;
    State state;
    bool back, play, pause, stop;
};

TEST_F(AudioPlayerPaneTest, CommandsAreEnabledByThePlayRightAndTheState) {
    ASSERT_TRUE(Select(path));
    const EnableCase cases[] = {
        {"stopped", ZelRight::kListenToCalls, State::Stopped, true, true, false, false},
        {"playing", ZelRight::kListenToCalls, State::Playing, false, false, true, true},
        {"paused", ZelRight::kListenToCalls, State::Paused, false, true, false, true},
        {"no right", ZelRight::kFullDataAccess, State::Stopped, false, false, false, false},
    };
    for (const EnableCase& c : cases) {
        // Full rights come back first, because the play and pause commands that bring about the
        // state are refused without the play right. The row's own rights apply only once the state
        // is reached.
        rights = ZelRight::kFullAccess;
        pane->Engine()->Stop();
        if (c.state != State::Stopped)
            pane->RunCommand(AudioPlayerPane::kPlay);
        if (c.state == State::Paused)
            pane->RunCommand(AudioPlayerPane::kPause);
        ASSERT_EQ(pane->Engine()->GetState(), c.state) << c.what;
        rights = c.rights;
        // Nothing tells the pane that the fixture's rights changed, so it is asked to work out its
        // commands again.
        pane->UpdateCommands();
        EXPECT_EQ(Enabled(AudioPlayerPane::kBack), c.back) << c.what;
        EXPECT_EQ(Enabled(AudioPlayerPane::kPlay), c.play) << c.what;
        EXPECT_EQ(Enabled(AudioPlayerPane::kPause), c.pause) << c.what;
        EXPECT_EQ(Enabled(AudioPlayerPane::kStop), c.stop) << c.what;
    }
    // Without the right the commands do nothing, whoever sends them.
    pane->Engine()->Stop();
    rights = 0;
    // Sent straight to the pane, past the disabled button, to show that the command checks the
    // right itself.
    pane->RunCommand(AudioPlayerPane::kPlay);
    EXPECT_EQ(pane->Engine()->GetState(), State::Stopped);
}

TEST_F(AudioPlayerPaneTest, PlayWhilePlayingStopsAndBackReturnsToTheStart) {
    ASSERT_TRUE(Select(path));
    Wave().SetCursor(8000);
    pane->RunCommand(AudioPlayerPane::kPlay);
    ASSERT_EQ(pane->Engine()->GetState(), State::Playing);
    EXPECT_EQ(Wave().PlayRangeStart(), 8000);  // from the cursor
    EXPECT_EQ(Wave().PlayRangeEnd(), kCount);  // to the end
    EXPECT_EQ(Wave().PlayPhase(), AudioWaveCtrl::kPlayPlaying);
    // The same command acts as a toggle: sent during playback it stops the engine instead of
    // starting over.
    pane->RunCommand(AudioPlayerPane::kPlay);
    EXPECT_EQ(pane->Engine()->GetState(), State::Stopped);
    EXPECT_EQ(Wave().PlayPhase(), AudioWaveCtrl::kPlayStopped);

    // Back must undo both parts of this state, dropping the selection as well as moving the cursor
    // to zero.
    Wave().SetSelection(100, 900);
    pane->RunCommand(AudioPlayerPane::kBack);
    EXPECT_FALSE(Wave().HasSelection());
    EXPECT_EQ(Wave().Cursor(), 0);
}

TEST_F(AudioPlayerPaneTest, ASelectionIsPlayedAloneAndTheTimeFollowsPlayback) {
    ASSERT_TRUE(Select(path));
    // 2400 samples, or 0.3 s from the one second mark: long enough to look at the time during
    // playback, short enough to wait for its end.
    Wave().SetSelection(8000, 10400);
    std::vector<int16_t> played;
    // The samples are copied the moment playback stops, since the device may be gone by the time
    // the test looks; the guarded pointer covers the case that it already is.
    QObject::connect(pane->Engine(), &PlaybackEngine::Stopped, [&] {
        if (last)
            played = last->Played();
    });
    pane->RunCommand(AudioPlayerPane::kPlay);
    EXPECT_EQ(Wave().PlayRangeStart(), 8000);
    EXPECT_EQ(Wave().PlayRangeEnd(), 10400);
    // Runs the event loop for a moment, so that playback moves on and the time is read partway
    // through the selection.
    QTest::qWait(120);
    const QString during = pane->TimeText();
    EXPECT_TRUE(during.startsWith(QStringLiteral("00:01."))) << during.toStdString();
    EXPECT_NE(during, QStringLiteral("00:00.0 / 00:02.0"));
    ASSERT_TRUE(WaitForStop());
    // Compared with the samples the pane decoded from the file, not with the ramp that was handed
    // to the writer. The end of the range, 10400, is not itself played.
    const std::vector<int16_t>& decoded = Wave().Samples();
    EXPECT_EQ(played, std::vector<int16_t>(decoded.begin() + 8000, decoded.begin() + 10400));
    EXPECT_EQ(Wave().PlayPosition(), 10400);
}

// Beside the time the pane shows how long the stretch dragged over the waveform lasts; a click
// that selects nothing empties it.
TEST_F(AudioPlayerPaneTest, TheSelectionsLengthFollowsAMouseDrag) {
    ASSERT_TRUE(Select(path));
    Wave().resize(400, 80);  // 40 samples a pixel
    EXPECT_EQ(pane->SelectionText(), QString());
    // From 100 to 300 is 200 pixels, 8000 samples, 1.0 s. From 390 back to 0 is 15600 samples or
    // 1.95 s, shown as 1.9 because the tenths are cut off, not rounded; it also shows that
    // dragging leftwards works.
    const struct {
        int from, to;
        const char* shown;
    } drags[] = {
        {100, 300, "Selection 00:01.0"},
        {390, 0, "Selection 00:01.9"},
        {200, 201, ""},  // a click: no selection
        {0, 400, "Selection 00:02.0"},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.shown);
        QTest::mousePress(&Wave(), Qt::LeftButton, {}, QPoint(d.from, 40));
        // A step halfway, so that the drag arrives as several moves. For the click from 200 to 201
        // it stays on pixel 200.
        QTest::mouseMove(&Wave(), QPoint((d.from + d.to) / 2, 40));
        QTest::mouseMove(&Wave(), QPoint(d.to, 40));
        // The text follows the drag before the button is let go.
        EXPECT_EQ(pane->SelectionText(), QString::fromLatin1(d.shown));
        QTest::mouseRelease(&Wave(), Qt::LeftButton, {}, QPoint(d.to, 40));
        EXPECT_EQ(pane->SelectionText(), QString::fromLatin1(d.shown));
    }
    pane->OnCallCleared();
    EXPECT_EQ(pane->SelectionText(), QString());
}

// The time ruler stands under the waveform, as wide as it, with a label at each second of the
// two-second call; zoomed in, it labels the seconds of the stretch shown.
TEST_F(AudioPlayerPaneTest, TheTimeRulerFollowsTheWaveformsWidthAndZoom) {
    pane->resize(700, 250);
    pane->show();
    ASSERT_TRUE(Select(path));
    // Lets pending resize and layout events run, so that the widths and positions compared below
    // are settled.
    QApplication::processEvents();
    WaveRulerCtrl* ruler = pane->Ruler();
    ASSERT_NE(ruler, nullptr);
    EXPECT_TRUE(ruler->isVisible());
    EXPECT_EQ(ruler->width(), Wave().width());
    EXPECT_EQ(ruler->x(), Wave().x());
    EXPECT_GT(ruler->y(), Wave().y());
    // Reads the ruler anew at each call, so the same lambda serves before and after zooming.
    auto labels = [ruler] {
        std::vector<std::pair<int, std::string>> shown;
        for (const RulerTick& tick : ruler->Ticks())
            if (tick.labelled)
                shown.emplace_back(tick.x, tick.label);
        return shown;
    };
    // Taken from the wave rather than written as a number, because the layout decides it. One
    // second is the middle of the call, and (width + 1) / 2 rounds a half pixel up: a width of 601
    // gives 301.
    const int width = Wave().width();
    EXPECT_EQ(labels(), (std::vector<std::pair<int, std::string>>{
                            {0, "00:00"}, {(width + 1) / 2, "00:01"}, {width, "00:02"}}));
    EXPECT_GT(ruler->Ticks().size(), 3u);  // small marks between the seconds

    Wave().SetViewStart(0);
    // A quarter of 16000 samples is 4000, so the view ends at 0.5 s and the label for one second
    // drops out.
    Wave().ZoomAt(0, 0.25);  // half a second from the start
    ASSERT_EQ(Wave().View().length, kCount / 4);
    const auto zoomed = labels();
    ASSERT_EQ(zoomed.size(), 1u);
    EXPECT_EQ(zoomed.front(), (std::pair<int, std::string>{0, "00:00"}));
    // The view starts at 8000 - 2000 = 6000 and is 4000 long, which puts sample 8000 in its
    // middle.
    Wave().SetViewStart(kCount / 2 - kCount / 8);  // 0.75 s to 1.25 s
    EXPECT_EQ(labels(), (std::vector<std::pair<int, std::string>>{{(width + 1) / 2, "00:01"}}));
}

TEST_F(AudioPlayerPaneTest, AClickWhilePlayingSeeksAndTheRangeBecomesTheWholeCall) {
    ASSERT_TRUE(Select(path));
    Wave().resize(400, 80);
    // Playback starts on a short range, so that the change to the whole call after the click can
    // be seen.
    Wave().SetSelection(0, 2000);
    pane->RunCommand(AudioPlayerPane::kPlay);
    ASSERT_EQ(pane->Engine()->GetState(), State::Playing);
    // 400 pixels for 16000 samples make 40 a pixel, and 300 * 40 = 12000. The target lies outside
    // the range being played, yet playback goes on.
    QTest::mouseClick(&Wave(), Qt::LeftButton, {}, QPoint(300, 40));  // sample 12000
    EXPECT_EQ(pane->Engine()->FeedPosition(), 12000);
    EXPECT_EQ(Wave().PlayRangeStart(), 0);
    EXPECT_EQ(Wave().PlayRangeEnd(), kCount);
    EXPECT_EQ(pane->Engine()->GetState(), State::Playing);
}

TEST_F(AudioPlayerPaneTest, TheSpeedSliderMovesInTenthsBetweenHalfAndDouble) {
    QSlider* slider = pane->SpeedSlider();
    EXPECT_EQ(pane->SpeedText(), QStringLiteral("Playback speed: 100%"));
    // The slider counts in tenths of normal speed while the engine takes percent: one step up from
    // 10 is 11, or 110. The ends, 5 and 20, give 50 and 200.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(pane->Engine()->Speed(), 110);
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(pane->Engine()->Speed(), 50);
    EXPECT_EQ(pane->SpeedText(), QStringLiteral("Playback speed: 50%"));
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(pane->Engine()->Speed(), 200);
    slider->setValue(13);
    EXPECT_EQ(pane->SpeedText(), QStringLiteral("Playback speed: 130%"));
}

TEST_F(AudioPlayerPaneTest, AddBookmarkStoresTheSelectionInTheRecording) {
    ASSERT_TRUE(Select(path));
    EXPECT_FALSE(Enabled(AudioPlayerPane::kAddBookmark));  // no selection yet
    Wave().SetSelection(6000, 9000);
    // A selection alone is not enough; the bookmark field must be open to the user as well.
    fieldAccess = false;
    pane->UpdateCommands();
    EXPECT_FALSE(Enabled(AudioPlayerPane::kAddBookmark));
    fieldAccess = true;
    pane->UpdateCommands();
    ASSERT_TRUE(Enabled(AudioPlayerPane::kAddBookmark));

    // With no name given the command has to end without adding anything, so only the first
    // bookmark remains.
    bookmarkName.reset();  // cancelled
    pane->RunCommand(AudioPlayerPane::kAddBookmark);
    EXPECT_EQ(Wave().Bookmarks().size(), 1u);

    bookmarkName = QStringLiteral("promise");
    // Set up after the cancelled attempt, so the count covers just the bookmark that was really
    // added.
    QSignalSpy changed(pane.get(), &AudioPlayerPane::BookmarksChanged);
    pane->RunCommand(AudioPlayerPane::kAddBookmark);
    const std::vector<Bookmark> expected = {{"greeting", 800, 4000}, {"promise", 6000, 9000}};
    EXPECT_EQ(Wave().Bookmarks(), expected);
    EXPECT_EQ(changed.count(), 1);
    // Opened afresh to show that the bookmark reached the file and not only the wave.
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<Bookmark> stored;
    ASSERT_TRUE(file.GetBookmarks(stored));
    EXPECT_EQ(stored, expected);
    file.Close(false);
    EXPECT_NE(audio_fixture::FileLog(path).find("User 'anna': Added bookmark 'promise'."),
              std::string::npos);
}

TEST_F(AudioPlayerPaneTest, EraseSilencesTheSelectionOnlyWhenConfirmed) {
    ASSERT_TRUE(Select(path));
    Wave().SetSelection(4000, 8000);
    rights = ZelRight::kListenToCalls | ZelRight::kModifyCallFiles;  // not the erase right
    pane->UpdateCommands();
    EXPECT_FALSE(Enabled(AudioPlayerPane::kErase));
    // The erase right is sufficient by itself; listening and modifying rights together, tried
    // above, are not.
    rights = ZelRight::kEraseAudio;
    pane->UpdateCommands();
    ASSERT_TRUE(Enabled(AudioPlayerPane::kErase));

    answerYes = false;
    pane->RunCommand(AudioPlayerPane::kErase);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("You are about to erase audio data")));
    // Each call opens the file again, so the two results show what was stored before and after the
    // erase.
    const auto decoded = [&] {
        ZelFile file;
        std::vector<int16_t> audio;
        EXPECT_TRUE(file.Open(path));
        EXPECT_TRUE(file.GetAudio(audio));
        return audio;
    };
    const std::vector<int16_t> before = decoded();
    // After a refused question the wave and the file must still agree.
    EXPECT_EQ(Wave().Samples(), before);

    answerYes = true;
    pane->RunCommand(AudioPlayerPane::kErase);
    const std::vector<int16_t> after = decoded();
    // Erasing silences but does not shorten: sample positions, and with them the bookmarks, keep
    // their meaning.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // The start is included and the end is not: sample 4000 becomes zero and sample 8000 keeps
        // its value.
        const bool erased = i >= 4000 && i < 8000;
        ASSERT_EQ(after[i], erased ? 0 : before[i]) << i;
    }
    // The wave and the engine are checked separately, because an engine left with the old samples
    // would still play the erased audio.
    EXPECT_EQ(Wave().Samples(), after);
    EXPECT_EQ(pane->Engine()->Samples(), after);
    // The log counts whole seconds, so a start at 0.5 s is written as 0 and the end at 1 s as 1.
    EXPECT_NE(audio_fixture::FileLog(path).find("Erased autio segment 0-1 s."), std::string::npos);
}

// Adding a bookmark and erasing write the recording: a user without the right to change it
// finds them disabled, Ctrl+B does nothing, and a refusal at the write (the right taken away
// after the buttons were enabled) leaves the file as it was.
TEST_F(AudioPlayerPaneTest, AUserWithoutTheRightToChangeTheRecordingLeavesItAsItWas) {
    ASSERT_TRUE(Select(path));
    Wave().SetSelection(6000, 9000);
    // The whole file as bytes, so that even a rewrite with the same audio and bookmarks would show
    // if it changed anything.
    const std::string before = ReadWholeFile(path);
    const struct {
        const char* what;
        int command;
        uint32_t right;
    } cases[] = {
        {"add bookmark", AudioPlayerPane::kAddBookmark, ZelRight::kModifyCallFiles},
        {"erase", AudioPlayerPane::kErase, ZelRight::kEraseAudio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rights = ZelRight::kListenToCalls | ZelRight::kFullDataAccess;
        pane->UpdateCommands();
        EXPECT_FALSE(Enabled(c.command));
        // Goes past the disabled button, so the command itself must refuse.
        pane->RunCommand(c.command);
        if (c.command == AudioPlayerPane::kAddBookmark) {
            // The key press needs the pane in focus, and just the bookmark command is tried by key
            // here.
            pane->setFocus();
            QTest::keyClick(pane.get(), Qt::Key_B, Qt::ControlModifier);
        }
        EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
    }

    // Enabled, but refused where the recording is written.
    std::vector<std::pair<uint32_t, std::string>> refused;
    AudioPlayerPane::Hooks hooks = Hooks();
    // Says no to each change and notes the right asked for and the description, so the test can
    // see that the pane did ask.
    hooks.permitChange = [&refused](uint32_t mask, const std::string& change) {
        refused.emplace_back(mask, change);
        return false;
    };
    rights = ZelRight::kFullAccess;
    // Hooks are handed over at construction, so a new pane takes the place of the fixture's own.
    // It starts empty, and the call and the selection have to be set again.
    pane = std::make_unique<AudioPlayerPane>(nullptr, hooks);
    ASSERT_TRUE(Select(path));
    Wave().SetSelection(6000, 9000);
    pane->UpdateCommands();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Enabled(c.command));
        // Cleared in each round, so that a question left from the round before cannot be mistaken
        // for a new one.
        asked.clear();
        pane->RunCommand(c.command);
        EXPECT_TRUE(ReadWholeFile(path) == before) << "the recording was rewritten";
        ASSERT_FALSE(refused.empty());
        EXPECT_EQ(refused.back().first, c.right);
        // The description must name the recording concerned; its other wording is left open.
        EXPECT_NE(refused.back().second.find(path), std::string::npos);
        EXPECT_TRUE(asked.isEmpty());  // refused before the question
    }
    // The refused bookmark must not linger in the wave either.
    EXPECT_EQ(Wave().Bookmarks().size(), 1u);
}

}  // namespace
