/*
 * Runs PlaybackEngine and QtSoundOutput against the machine's real sound devices. One test needs
 * an output and the other needs there to be none, so one of the two is skipped on each machine.
 * Both check the main log as well, whose lines the fixture collects.
 */
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSignalSpy>
#include <cmath>

#include "audio/PlaybackEngine.h"
#include "audio/QtSoundOutput.h"
#include "core/QmLogger.h"
#include "tests/support/TempDir.h"

namespace {

class QtSoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        MainLog()->SetLineCallback([this](const std::string& line) { lines.push_back(line); });
    }
    // The callback holds a pointer to this fixture, so it is taken off before lines is destroyed.
    void TearDown() override { MainLog()->SetLineCallback(nullptr); }

    static bool HaveOutput() { return !QMediaDevices::defaultAudioOutput().isNull(); }
    bool Logged(const std::string& text) const {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // QCoreApplication keeps references to argc and argv, so they are declared before app and
    // destroyed after it.
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    TempDir dir;
    std::vector<std::string> lines;
};

TEST_F(QtSoundOutputTest, WithoutAnOutputDeviceOpeningFailsAndIsLogged) {
    if (HaveOutput())
        GTEST_SKIP() << "this machine has a sound output";
    QtSoundOutput output;
    EXPECT_EQ(output.Open(SoundOutput::kDefaultDevice, SoundFormat{}), SoundOutput::kBadDeviceId);
    SoundBuffer buffer;
    EXPECT_EQ(output.Write(buffer), SoundOutput::kNotOpen);

    PlaybackEngine engine([] { return std::make_unique<QtSoundOutput>(); }, [] { return true; });
    engine.Load(std::vector<int16_t>(8000, 0), "");
    EXPECT_FALSE(engine.Play(0, 8000));
    EXPECT_EQ(engine.GetState(), PlaybackEngine::State::Stopped);
    EXPECT_TRUE(Logged(
        "Player - *** ERROR *** Cannot open audio device 0xFFFFFFFF for playback, result: 2.\n"));
}

// Played into whatever the default output is; the sound test around it records and measures
// what was heard (tests/audio/sound-test.sh).
TEST_F(QtSoundOutputTest, ATonePlaysToItsEndOnTheDefaultOutput) {
    if (!HaveOutput())
        GTEST_SKIP() << "no sound output on this machine";
    std::vector<int16_t> tone(8000 * 2);
    // Two seconds of 440 Hz at 8000 samples a second, with a peak of 12000 that stays inside 16
    // bits.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 8000.0));
    PlaybackEngine engine([] { return std::make_unique<QtSoundOutput>(); }, [] { return true; });
    engine.Load(tone, "");
    // Connected before Play so that no stop can be missed. Its wait() runs the event loop until
    // the signal comes, for at most 20 seconds.
    QSignalSpy stopped(&engine, &PlaybackEngine::Stopped);
    ASSERT_TRUE(engine.Play(0, static_cast<int64_t>(tone.size())));
    ASSERT_TRUE(stopped.wait(20000)) << "playback did not come to its end";
    EXPECT_EQ(engine.FeedPosition(), static_cast<int64_t>(tone.size()));
    EXPECT_TRUE(Logged("Player - Closing playback audio device. result: 0.\n"));
    // Serves only to run the event loop for up to 100 ms more, so the result of its wait() is
    // ignored.
    QSignalSpy settle(&engine, &PlaybackEngine::Stopped);
    settle.wait(100);  // the closed notification
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("is closed.") != std::string::npos;
    }));
}

}  // namespace
