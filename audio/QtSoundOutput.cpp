/*
 * Plays buffers through Qt's audio sink, copying their bytes to a pending store and feeding the
 * sink as room appears. A 10 ms clock drives this: Push hands bytes over, and ReportPlayed
 * compares the sink's processed time with the buffers' end positions to find the finished ones.
 * The device counts as open while m_sink is set. Buffers go back to the caller through ReportDone,
 * whether played, reset or left over at closing.
 */
#include "QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace {
uint32_t g_nextHandle = 0x2000;
// The sink's own buffer: small, as the player has at most four buffers (256 ms) in flight and
// the sink starts playing only once its buffer is filled.
constexpr qsizetype kSinkBufferBytes = 2048;
}  // namespace

QtSoundOutput::QtSoundOutput(QObject* parent) : SoundOutput(parent) {
    m_clock.setInterval(10);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        Push();
        ReportPlayed();
    });
}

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
    if (format.formatTag != 1 || format.bitsPerSample != 16 || format.averageBytesPerSecond == 0)
        return kInvalidFormat;
    QAudioFormat qformat;
    qformat.setSampleRate(static_cast<int>(format.samplesPerSecond));
    qformat.setChannelCount(format.channels);
    qformat.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(qformat))
        return kInvalidFormat;
    m_sink = std::make_unique<QAudioSink>(output, qformat);
    // Has to come before start, as the sink ignores a new size afterwards.
    m_sink->setBufferSize(kSinkBufferBytes);
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        // The sink may give no device to write to and still report no error; kError covers that
        // case.
        const int error =
            m_sink->error() != QAudio::NoError ? static_cast<int>(m_sink->error()) : kError;
        m_sink.reset();
        m_io = nullptr;
        return error;
    }
    m_bytesPerSecond = format.averageBytesPerSecond;
    // The byte count starts over with the new sink, as its processed time does.
    m_written = 0;
    m_paused = false;
    m_clock.start();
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
    if (m_sink->error() == QAudio::FatalError)
        return kError;
    buffer.queued = true;
    m_pending.append(reinterpret_cast<const char*>(buffer.data.data()),
                     static_cast<qsizetype>(buffer.bytes));
    // End positions count the bytes written since Open: with 1024-byte buffers the first ends at
    // 1024 and the second at 2048.
    m_written += buffer.bytes;
    m_queued.push_back({&buffer, m_written});
    // Hands over what fits now instead of waiting for the next tick.
    Push();
    return kOk;
}

void QtSoundOutput::Push() {
    if (!m_sink || !m_io || m_paused || m_pending.isEmpty())
        return;
    // A buffer may go over in pieces; what the sink does not take stays in m_pending.
    const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size());
    if (room <= 0)
        return;
    const qint64 taken = m_io->write(m_pending.constData(), room);
    if (taken > 0)
        m_pending.remove(0, static_cast<qsizetype>(taken));
}

void QtSoundOutput::ReportPlayed() {
    if (!m_sink)
        return;
    // At 16000 bytes per second, 64000 processed microseconds make 1024 bytes, which completes a
    // first buffer of that size.
    const qint64 played = m_sink->processedUSecs() * m_bytesPerSecond / 1000000;
    // Buffers finish in the order written, so the loop ends at the first unfinished one; a late
    // tick can report several.
    while (!m_queued.empty() && m_queued.front().end <= played) {
        SoundBuffer* buffer = m_queued.front().buffer;
        m_queued.pop_front();
        ReportDone(buffer);
    }
}

int QtSoundOutput::Pause() {
    if (!m_sink)
        return kNotOpen;
    m_sink->suspend();
    m_paused = true;
    return m_sink->error() == QAudio::FatalError ? kError : kOk;
}

int QtSoundOutput::Restart() {
    if (!m_sink)
        return kNotOpen;
    m_sink->resume();
    // Cleared before Push, which does nothing while paused.
    m_paused = false;
    Push();
    return m_sink->error() == QAudio::FatalError ? kError : kOk;
}

void QtSoundOutput::ReportAll() {
    // ReportDone only posts its signal, so no listener can write a buffer and change m_queued
    // during the loop.
    for (const Queued& queued : m_queued)
        ReportDone(queued.buffer);
    m_queued.clear();
    m_pending.clear();
}

int QtSoundOutput::Reset() {
    if (!m_sink)
        return kNotOpen;
    ReportAll();
    return kOk;
}

int QtSoundOutput::Close() {
    if (!m_sink)
        return kNotOpen;
    m_clock.stop();
    m_sink->stop();
    // Hands back buffers still waiting when Close is called without a Reset before it.
    ReportAll();
    m_sink.reset();
    // The sink owns this object, so the pointer is dropped together with it.
    m_io = nullptr;
    QMetaObject::invokeMethod(this, &SoundOutput::Closed, Qt::QueuedConnection);
    return kOk;
}

void QtSoundOutput::ReportDone(SoundBuffer* buffer) {
    // The flag falls at once, while the signal is posted and is discarded if this object is
    // destroyed first.
    buffer->queued = false;
    QMetaObject::invokeMethod(
        this, [this, buffer] { emit BufferDone(buffer); }, Qt::QueuedConnection);
}
