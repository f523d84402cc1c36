#pragma once

#include <QByteArray>
#include <QTimer>
#include <deque>
#include <memory>

#include "audio/SoundOutput.h"

class QAudioSink;
class QIODevice;

// The system's default output device through Qt Multimedia. Queued buffers are pushed to the
// sink as it has room; a buffer is reported done once the sink's clock has played past its end,
// so that closing after the last one never cuts off sound still waiting in the sink.
class QtSoundOutput : public SoundOutput {
    Q_OBJECT
public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    ~QtSoundOutput() override;

    int Open(uint32_t device, const SoundFormat& format) override;
    uint32_t Handle() const override { return m_handle; }
    int Prepare(SoundBuffer& buffer) override;
    int Unprepare(SoundBuffer& buffer) override;
    int Write(SoundBuffer& buffer) override;
    int Pause() override;
    int Restart() override;
    int Reset() override;
    int Close() override;

private:
    struct Queued {
        SoundBuffer* buffer;
        qint64 end;  // byte offset of its end in everything written
    };
    void Push();
    void ReportPlayed();
    void ReportAll();
    void ReportDone(SoundBuffer* buffer);

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_io = nullptr;  // owned by the sink
    QByteArray m_pending;       // written, not yet taken by the sink
    std::deque<Queued> m_queued;
    qint64 m_written = 0;
    QTimer m_clock;
    qint64 m_bytesPerSecond = 16000;
    bool m_paused = false;
    uint32_t m_handle = 0;
};
