#include "QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>

// Serves the queued buffers to the sink in order.
class QtSoundOutput::Feed : public QIODevice {
public:
    explicit Feed(QtSoundOutput& owner) : m_owner(owner) {}

    void Queue(SoundBuffer* buffer) { m_queue.push_back(buffer); }
    std::deque<SoundBuffer*> TakeAll() {
        std::deque<SoundBuffer*> all;
        all.swap(m_queue);
        m_offset = 0;
        return all;
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        qint64 total = -m_offset;
        for (const SoundBuffer* buffer : m_queue)
            total += buffer->bytes;
        return total + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 done = 0;
        while (done < maxSize && !m_queue.empty()) {
            SoundBuffer* head = m_queue.front();
            const qint64 left = static_cast<qint64>(head->bytes) - m_offset;
            const qint64 take = std::min(left, maxSize - done);
            std::memcpy(data + done, reinterpret_cast<const char*>(head->data.data()) + m_offset,
                        static_cast<size_t>(take));
            done += take;
            m_offset += take;
            if (m_offset >= static_cast<qint64>(head->bytes)) {
                m_queue.pop_front();
                m_offset = 0;
                m_owner.ReportDone(head);
            }
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QtSoundOutput& m_owner;
    std::deque<SoundBuffer*> m_queue;
    qint64 m_offset = 0;
};

namespace {
uint32_t g_nextHandle = 0x2000;
}

QtSoundOutput::QtSoundOutput(QObject* parent) : SoundOutput(parent) {}

QtSoundOutput::~QtSoundOutput() {
    if (m_sink)
        m_sink->stop();
}

int QtSoundOutput::Open(uint32_t device, const SoundFormat& format) {
    if (m_sink)
        return kError;
    if (device != kDefaultDevice)
        return kBadDeviceId;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return kBadDeviceId;
    if (format.formatTag != 1 || format.bitsPerSample != 16)
        return kInvalidFormat;
    QAudioFormat qformat;
    qformat.setSampleRate(static_cast<int>(format.samplesPerSecond));
    qformat.setChannelCount(format.channels);
    qformat.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(qformat))
        return kInvalidFormat;
    m_sink = std::make_unique<QAudioSink>(output, qformat);
    // About a quarter of a second, so that seeks and speed changes are heard soon.
    m_sink->setBufferSize(static_cast<qsizetype>(format.averageBytesPerSecond / 4));
    m_feed = std::make_unique<Feed>(*this);
    m_feed->open(QIODevice::ReadOnly);
    m_sink->start(m_feed.get());
    if (m_sink->error() != QAudio::NoError) {
        const int error = static_cast<int>(m_sink->error());
        m_sink.reset();
        m_feed.reset();
        return error;
    }
    m_handle = g_nextHandle++;
    QMetaObject::invokeMethod(this, &SoundOutput::Opened, Qt::QueuedConnection);
    return kOk;
}

int QtSoundOutput::Prepare(SoundBuffer& buffer) {
    if (!m_sink)
        return kNotOpen;
    buffer.prepared = true;
    return kOk;
}

int QtSoundOutput::Unprepare(SoundBuffer& buffer) {
    if (!m_sink)
        return kNotOpen;
    buffer.prepared = false;
    return kOk;
}

int QtSoundOutput::Write(SoundBuffer& buffer) {
    if (!m_sink)
        return kNotOpen;
    if (!buffer.prepared)
        return kUnprepared;
    buffer.queued = true;
    m_feed->Queue(&buffer);
    return m_sink->error() == QAudio::FatalError ? kError : kOk;
}

int QtSoundOutput::Pause() {
    if (!m_sink)
        return kNotOpen;
    m_sink->suspend();
    return m_sink->error() == QAudio::FatalError ? kError : kOk;
}

int QtSoundOutput::Restart() {
    if (!m_sink)
        return kNotOpen;
    m_sink->resume();
    return m_sink->error() == QAudio::FatalError ? kError : kOk;
}

int QtSoundOutput::Reset() {
    if (!m_sink)
        return kNotOpen;
    for (SoundBuffer* buffer : m_feed->TakeAll())
        ReportDone(buffer);
    return kOk;
}

int QtSoundOutput::Close() {
    if (!m_sink)
        return kNotOpen;
    m_sink->stop();
    for (SoundBuffer* buffer : m_feed->TakeAll())
        ReportDone(buffer);
    m_sink.reset();
    m_feed.reset();
    QMetaObject::invokeMethod(this, &SoundOutput::Closed, Qt::QueuedConnection);
    return kOk;
}

void QtSoundOutput::ReportDone(SoundBuffer* buffer) {
    buffer->queued = false;
    QMetaObject::invokeMethod(
        this, [this, buffer] { emit BufferDone(buffer); }, Qt::QueuedConnection);
}
