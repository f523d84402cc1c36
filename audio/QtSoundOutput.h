#pragma once

#include <QIODevice>
#include <deque>
#include <memory>

#include "audio/SoundOutput.h"

class QAudioSink;

// The system's default output device through Qt Multimedia. The sink pulls the queued buffers;
// a buffer is reported done once the sink has taken all of it.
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
    class Feed;
    void ReportDone(SoundBuffer* buffer);

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<Feed> m_feed;
    uint32_t m_handle = 0;
};
