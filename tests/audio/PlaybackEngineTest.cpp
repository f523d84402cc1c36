/*
 * Plays sample ramps through PlaybackEngine on a null sound device and checks what was heard,
 * logged and signalled. The fixture gives the engine a factory whose devices can be told to fail;
 * the newest one is watched through a guarded pointer, and its samples are copied when Stopped
 * arrives, before the device is gone. Playback advances while the Qt event loop runs, so tests
 * wait with WaitForStop or qWait, and failures are recognised by exact log lines.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "audio/NullSoundOutput.h"
#include "audio/PlaybackEngine.h"
#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace {

// A null device whose verbs can be made to fail.
class FaultyOutput : public NullSoundOutput {
public:
    // Zero lets the verb work; any other value is returned as its status.
    int failPrepare = 0, failWrite = 0, failPause = 0, failRestart = 0, failUnprepare = 0;
    int writesBeforeFailure = 0;

    int Prepare(SoundBuffer& b) override {
        return failPrepare ? failPrepare : NullSoundOutput::Prepare(b);
    }
    // The buffer is really released before the error is reported, unlike the other verbs, which
    // skip the base class when they fail.
    int Unprepare(SoundBuffer& b) override {
        NullSoundOutput::Unprepare(b);
        return failUnprepare;
    }
    int Write(SoundBuffer& b) override {
        // The counter moves only while a write failure is set. Starting at 2, the first two writes
        // pass and the third finds 0 and fails, as does every later one.
        if (failWrite && writesBeforeFailure-- <= 0)
            return failWrite;
        return NullSoundOutput::Write(b);
    }
    int Pause() override { return failPause ? failPause : NullSoundOutput::Pause(); }
    int Restart() override { return failRestart ? failRestart : NullSoundOutput::Restart(); }
};

class PlaybackEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        // The logger outlives the fixture and this callback captures it, so TearDown has to remove
        // the callback again.
        MainLog()->SetLineCallback([this](const std::string& line) { lines.push_back(line); });
        engine = std::make_unique<PlaybackEngine>(
            [this]() -> std::unique_ptr<SoundOutput> {
                auto device = std::make_unique<FaultyOutput>();
                // The faults are set as the device is made, so a test must assign configure before
                // it calls Play.
                configure(*device);
                // The engine owns the device. This QPointer turns null by itself when the device
                // is destroyed.
                last = device.get();
                return device;
            },
            [this] { return mayPlay; });
        // What the device played, read as playback ends (the device goes soon after).
        QObject::connect(engine.get(), &PlaybackEngine::Stopped, [this] {
            if (last) {
                played = last->Played();
                written = last->Written();
            }
        });
    }
    void TearDown() override {
        engine.reset();
        MainLog()->SetLineCallback(nullptr);
    }

    // The state is checked first because a Stopped signal sent before the spy exists would never
    // be seen. Returns false on timeout.
    bool WaitForStop(int ms = 10000) {
        if (engine->GetState() == PlaybackEngine::State::Stopped)
            return true;
        QSignalSpy stopped(engine.get(), &PlaybackEngine::Stopped);
        return stopped.wait(ms);
    }
    // Compares whole lines, so the text must include the closing newline.
    bool Logged(const std::string& text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    static std::vector<int16_t> Slice(const std::vector<int16_t>& v, size_t from, size_t to) {
        return {v.begin() + from, v.begin() + to};
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before it and
    // outlive it. The engine comes last and goes before the application.
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    TempDir dir;
    std::vector<std::string> lines;
    bool mayPlay = true;
    std::function<void(FaultyOutput&)> configure = [](FaultyOutput&) {};
    QPointer<NullSoundOutput> last;
    std::vector<int16_t> played, written;
    std::unique_ptr<PlaybackEngine> engine;
};

TEST_F(PlaybackEngineTest, ARangeIsPlayedToItsLastSampleAndTheDeviceClosed) {
    const auto samples = audio_fixture::Ramp(3000);
    engine->Load(samples, "");
    QSignalSpy started(engine.get(), &PlaybackEngine::Started);
    ASSERT_TRUE(engine->Play(500, 2500));
    EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Playing);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started[0][0].toLongLong(), 500);
    EXPECT_EQ(started[0][1].toLongLong(), 2500);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Stopped);
    // Everything up to the range's end was heard, the short last buffer included.
    EXPECT_EQ(played, Slice(samples, 500, 2500));
    QTest::qWait(50);  // the closed notification
    // Returns the number from the first line that fits the format up to %X, or 0 if none does;
    // sscanf does not report a mismatch after the number.
    const auto handle = [&](const char* format) {
        for (const std::string& line : lines) {
            unsigned value = 0;
            if (std::sscanf(line.c_str(), format, &value) == 1)
                return value;
        }
        return 0u;
    };
    const unsigned opened =
        handle("Player - Opening audio device 0xFFFFFFFF for playback.  handle:0x%X.");
    // Without this check, three missing lines would all give 0 and compare equal.
    EXPECT_NE(opened, 0u);
    EXPECT_EQ(handle("Player - Device 0x%X opened for playback."), opened);
    EXPECT_EQ(handle("Player - Playback device 0x%X is closed."), opened);
    EXPECT_TRUE(Logged("Player - Closing playback audio device. result: 0.\n"));
}

struct SpeedCase {
    int speed;
    size_t count;
    size_t written;  // samples sent to the device over the whole call
};

// At half speed, 1024 samples give full buffers at 0, 256 and 512, then 256, 128 and so on down to
// 1, which add up to 511: 2047 in all. At double speed, 4096 / 1024 is four buffers, 2048 samples.
// At normal speed, 1100 goes out as 512 + 512 + 76.
TEST_F(PlaybackEngineTest, SpeedChangesHowFarEachBufferAdvances) {
    // Half speed: 256 samples on per buffer of 512, and a range's last 512 samples as buffers
    // of halving length; double speed: 1024 on per buffer of 512.
    for (const SpeedCase c : {SpeedCase{50, 1024, 512 * 3 + 511}, SpeedCase{200, 4096, 2048},
                              SpeedCase{100, 1100, 1100}}) {
        const auto samples = audio_fixture::Ramp(c.count);
        engine->Load(samples, "");
        engine->SetSpeed(c.speed);
        ASSERT_TRUE(engine->Play(0, static_cast<int64_t>(c.count)));
        ASSERT_TRUE(WaitForStop()) << c.speed;
        EXPECT_EQ(written.size(), c.written) << c.speed;
        EXPECT_EQ(played.size(), c.written) << c.speed;
    }
}

TEST_F(PlaybackEngineTest, PauseHoldsTheSoundAndResumeFinishesTheRange) {
    const auto samples = audio_fixture::Ramp(4000);
    engine->Load(samples, "");
    ASSERT_TRUE(engine->Play(0, 4000));
    // Long enough for some sound to be played, but it must end before the range does, or Pause
    // would find nothing playing.
    QTest::qWait(80);
    engine->Pause();
    ASSERT_EQ(engine->GetState(), PlaybackEngine::State::Paused);
    ASSERT_TRUE(last->IsPaused());
    const size_t heard = last->Played().size();
    QTest::qWait(300);
    EXPECT_EQ(last->Played().size(), heard);
    EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Paused);
    engine->Resume();
    EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Playing);
    ASSERT_TRUE(WaitForStop());
    // Equality with the full input shows that no sample was lost or repeated across the pause.
    EXPECT_EQ(played, samples);
}

TEST_F(PlaybackEngineTest, WithoutADeviceOrThePlayRightNothingPlays) {
    engine->Load(audio_fixture::Ramp(1000), "");
    mayPlay = false;
    EXPECT_FALSE(engine->Play(0, 1000));
    EXPECT_TRUE(last.isNull());  // no device was even made

    mayPlay = true;
    // This engine replaces the fixture's, so the Stopped connection and the play-right flag no
    // longer apply, and the samples must be loaded again. Its device refuses to open.
    engine = std::make_unique<PlaybackEngine>(
        [] { return std::make_unique<NullSoundOutput>(false); }, [] { return true; });
    engine->Load(audio_fixture::Ramp(1000), "");
    EXPECT_FALSE(engine->Play(0, 1000));
    EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Stopped);
    EXPECT_TRUE(Logged(
        "Player - *** ERROR *** Cannot open audio device 0xFFFFFFFF for playback, result: 2.\n"));
    // Nothing to play is no playback either.
    engine->Load(std::vector<int16_t>{}, "");
    EXPECT_FALSE(engine->Play(0, 0));
}

struct FaultCase {
    const char* what;
    std::function<void(FaultyOutput&)> configure;
    std::function<void(PlaybackEngine&)> act;
    const char* line;
};

// Nothing waits for the event loop here: each failure must have stopped the engine by the time
// Play or the case's action returns. For the write case, that means the third write already
// happens inside Play.
TEST_F(PlaybackEngineTest, EveryDeviceFailureIsLoggedAndStopsPlayback) {
    const FaultCase cases[] = {
        {"prepare", [](FaultyOutput& d) { d.failPrepare = 11; }, [](PlaybackEngine&) {},
         "Player - *** ERROR *** Could not prepare buffers to audio device. status: 11.\n"},
        {"write",
         [](FaultyOutput& d) {
             d.failWrite = 12;
             d.writesBeforeFailure = 2;
         },
         [](PlaybackEngine&) {},
         "Player - *** ERROR *** Could not write buffer to audio device. status: 12.\n"},
        {"pause", [](FaultyOutput& d) { d.failPause = 13; }, [](PlaybackEngine& e) { e.Pause(); },
         "Player - *** ERROR *** Could not pause playback. status: 13\n"},
        {"restart", [](FaultyOutput& d) { d.failRestart = 14; },
         [](PlaybackEngine& e) {
             e.Pause();
             e.Resume();
         },
         "Player - *** ERROR *** Could not restart playback after pause. status: 14\n"},
        {"unprepare", [](FaultyOutput& d) { d.failUnprepare = 15; },
         [](PlaybackEngine& e) { e.Stop(); },
         "Player - *** ERROR *** Could not unprepare buffer to audio device. status: 15.\n"},
    };
    for (const FaultCase& c : cases) {
        // Otherwise the closing line of an earlier case would satisfy the check for this one.
        lines.clear();
        configure = c.configure;
        engine->Load(audio_fixture::Ramp(8000), "");
        engine->Play(0, 8000);
        c.act(*engine);
        EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Stopped) << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what;
        EXPECT_TRUE(Logged("Player - Closing playback audio device. result: 0.\n")) << c.what;
        // The device must be let go even when unpreparing its buffers reported an error.
        EXPECT_EQ(engine->Device(), nullptr) << c.what;
    }
}

TEST_F(PlaybackEngineTest, ASeekMovesPlaybackOnAndWidensTheRangeToTheWholeCall) {
    const auto samples = audio_fixture::Ramp(12000);
    engine->Load(samples, "");
    ASSERT_TRUE(engine->Play(0, 2000));
    QSignalSpy range(engine.get(), &PlaybackEngine::RangeChanged);
    // The target lies beyond the range 0 to 2000, so the range becomes 0 to 12000 and playback
    // runs to the call's end.
    engine->Seek(10000);
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range[0][0].toLongLong(), 0);
    EXPECT_EQ(range[0][1].toLongLong(), 12000);
    ASSERT_TRUE(WaitForStop());
    // The call's end was reached: what was queued before the seek, then 10000 onwards.
    ASSERT_GE(played.size(), 2000u);
    // How much was queued before the seek depends on timing, so only the last 2000 samples are
    // compared.
    EXPECT_EQ(Slice(played, played.size() - 2000, played.size()), Slice(samples, 10000, 12000));
}

TEST_F(PlaybackEngineTest, TheFirstPlaybackOfALoadedCallGoesIntoItsFileLog) {
    SetLoggedInUserName("anna");
    const std::string path = dir.File("call.zel");
    const auto samples = audio_fixture::Ramp(800);
    audio_fixture::WriteRecording(path, samples);
    // Reads the file again at each call, so it counts the entries actually saved.
    const auto count = [&] {
        const std::string log = audio_fixture::FileLog(path);
        size_t n = 0;
        for (size_t at = log.find("User 'anna': Audio playback\n"); at != std::string::npos;
             at = log.find("User 'anna': Audio playback\n", at + 1))
            ++n;
        return n;
    };
    engine->Load(samples, path);
    ASSERT_TRUE(engine->Play(0, 800));
    engine->Stop();
    ASSERT_TRUE(engine->Play(0, 800));
    engine->Stop();
    // Two playbacks after one Load leave one entry; only loading again, even the same path, allows
    // another.
    EXPECT_EQ(count(), 1u);
    engine->Load(samples, path);  // the call selected again
    ASSERT_TRUE(engine->Play(0, 800));
    engine->Stop();
    EXPECT_EQ(count(), 2u);
    SetLoggedInUserName("");
}

TEST_F(PlaybackEngineTest, LoadingAnotherCallStopsPlayback) {
    engine->Load(audio_fixture::Ramp(16000), "");
    ASSERT_TRUE(engine->Play(0, 16000));
    QSignalSpy stopped(engine.get(), &PlaybackEngine::Stopped);
    // Stopped must be sent from within Clear, as the count is checked without running the event
    // loop.
    engine->Clear();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(engine->GetState(), PlaybackEngine::State::Stopped);
    EXPECT_TRUE(engine->Samples().empty());
    EXPECT_FALSE(engine->Play(0, 16000));
}

}  // namespace
