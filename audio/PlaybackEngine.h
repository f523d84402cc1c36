#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/PlaybackFeed.h"
#include "audio/SharedSamples.h"
#include "audio/SoundOutput.h"

// Plays a decoded call through a sound device: four rotating buffers of 512 samples, refilled
// as the device reports each one done, at 50..200 % speed. Runs on the thread that owns it
// (the user-interface thread); device notifications and its 20 ms timer arrive there too.
class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped = 0, Playing = 1, Paused = 2 };
    static constexpr int kBufferCount = 4;
    static constexpr int kTimerMs = 20;

    using DeviceFactory = std::function<std::unique_ptr<SoundOutput>()>;
    // Whether the current user may listen to calls.
    using PlayRight = std::function<bool()>;

    PlaybackEngine(DeviceFactory factory, PlayRight mayPlay, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // Stops and takes a new call; `path` is its recording, which gets an "Audio playback" line
    // in its file log the first time the call is played (none when empty).
    void Load(SharedSamples samples, std::string path);
    void Load(std::vector<int16_t> samples, std::string path) {
        Load(MakeSharedSamples(std::move(samples)), std::move(path));
    }
    // Stops and drops the call.
    void Clear();
    // New audio for the loaded call (after erasing a segment); stops first.
    void ReplaceSamples(SharedSamples samples);

    const std::vector<int16_t>& Samples() const { return *m_samples; }
    const std::string& Path() const { return m_path; }

    // Plays samples [start, end) from the stopped state. False when nothing was started.
    bool Play(int64_t start, int64_t end);
    void Pause();
    void Resume();
    void Stop();
    // Moves playback on to `sample`; the range becomes the whole call.
    void Seek(int64_t sample);

    void SetSpeed(int percent);
    int Speed() const { return m_speed; }

    State GetState() const { return m_state; }
    int64_t FeedPosition() const { return m_position.feed; }
    int64_t RangeStart() const { return m_rangeStart; }
    int64_t RangeEnd() const { return m_rangeEnd; }
    SoundOutput* Device() const { return m_device.get(); }

signals:
    // Playback began over [start, end): the waveform shows the range and its playing mode.
    void Started(qint64 start, qint64 end);
    void RangeChanged(qint64 start, qint64 end);
    // Every timer tick: the position reached (the feed position, ahead of the sound).
    void PositionChanged(qint64 position);
    // Playback is over: the waveform leaves its playing mode.
    void Stopped();
    void StateChanged();

private:
    bool OpenDevice();
    void CloseDevice();
    void FillOne();
    void OnBufferDone(SoundBuffer* buffer);
    void OnTimer();
    void LogFirstPlayback();
    void SetState(State state);
    bool AnyQueued() const;

    DeviceFactory m_factory;
    PlayRight m_mayPlay;
    SharedSamples m_samples = MakeSharedSamples({});
    std::string m_path;
    bool m_logged = false;

    State m_state = State::Stopped;
    std::unique_ptr<SoundOutput> m_device;
    std::array<SoundBuffer, kBufferCount> m_buffers;
    int m_nextBuffer = 0;
    PlaybackFeed::Position m_position;
    int64_t m_rangeStart = 0;
    int64_t m_rangeEnd = 0;
    int m_speed = PlaybackFeed::kNormalSpeed;
    QTimer m_timer;
};
