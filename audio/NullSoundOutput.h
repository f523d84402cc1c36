#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <vector>

#include "audio/SoundOutput.h"

// A device that plays into nothing: buffers complete at the pace real sound would, so playback
// behaves as with a sound card. For machines without sound and for tests, which read back what
// was written.
class NullSoundOutput : public SoundOutput {
    Q_OBJECT
public:
    // `present` false stands for a machine without an output device: opening fails.
    explicit NullSoundOutput(bool present = true, QObject* parent = nullptr);

    int Open(uint32_t device, const SoundFormat& format) override;
    uint32_t Handle() const override { return m_handle; }
    int Prepare(SoundBuffer& buffer) override;
    int Unprepare(SoundBuffer& buffer) override;
    int Write(SoundBuffer& buffer) override;
    int Pause() override;
    int Restart() override;
    int Reset() override;
    int Close() override;

    // Every sample written, in order, and every sample of the buffers played to their end.
    const std::vector<int16_t>& Written() const { return m_written; }
    const std::vector<int16_t>& Played() const { return m_played; }
    bool IsPaused() const { return m_paused; }

private:
    void StartHead();
    void FinishHead();

    bool m_present;
    bool m_open = false;
    bool m_paused = false;
    uint32_t m_handle = 0;
    SoundFormat m_format;
    std::deque<SoundBuffer*> m_queue;
    QTimer m_timer;
    qint64 m_remainingMs = 0;  // of the head buffer
    QElapsedTimer m_headClock;
    std::vector<int16_t> m_written;
    std::vector<int16_t> m_played;
};
