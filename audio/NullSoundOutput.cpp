/*
 * Imitates a sound card with a single-shot timer that runs as long as the buffer at the head of
 * the queue would sound. Write queues a buffer, StartHead times it, and FinishHead retires it,
 * starts the next and emits BufferDone. A buffer must be prepared on an open device before it is
 * written. The queue holds plain pointers, so the caller keeps the buffers alive.
 */
#include "NullSoundOutput.h"

#include <algorithm>

namespace {
uint32_t g_nextHandle = 0x1000;
}

NullSoundOutput::NullSoundOutput(bool present, QObject* parent)
    : SoundOutput(parent), m_present(present) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NullSoundOutput::FinishHead);
}

int NullSoundOutput::Open(uint32_t device, const SoundFormat& format) {
    if (!m_present || device != kDefaultDevice)
        return kBadDeviceId;
    if (format.formatTag != 1 || format.averageBytesPerSecond == 0)
        return kInvalidFormat;
    m_format = format;
    m_open = true;
    m_paused = false;
    m_handle = g_nextHandle++;
    // Posted through the event loop, so a caller can still connect to Opened after Open has
    // returned.
    QMetaObject::invokeMethod(this, &SoundOutput::Opened, Qt::QueuedConnection);
    return kOk;
}

int NullSoundOutput::Prepare(SoundBuffer& buffer) {
    if (!m_open)
        return kNotOpen;
    buffer.prepared = true;
    return kOk;
}

int NullSoundOutput::Unprepare(SoundBuffer& buffer) {
    if (!m_open)
        return kNotOpen;
    buffer.prepared = false;
    return kOk;
}

int NullSoundOutput::Write(SoundBuffer& buffer) {
    if (!m_open)
        return kNotOpen;
    if (!buffer.prepared)
        return kUnprepared;
    const size_t count = std::min<size_t>(buffer.bytes / 2, buffer.data.size());
    m_written.insert(m_written.end(), buffer.data.begin(), buffer.data.begin() + count);
    buffer.queued = true;
    m_queue.push_back(&buffer);
    // Only a buffer that becomes the head starts the timer; one behind another waits for
    // FinishHead. While paused, just the duration is stored for Restart.
    if (m_queue.size() == 1 && !m_paused)
        StartHead();
    else if (m_queue.size() == 1)
        m_remainingMs = buffer.bytes * 1000LL / m_format.averageBytesPerSecond;
    return kOk;
}

void NullSoundOutput::StartHead() {
    if (m_queue.empty())
        return;
    // At 16000 bytes per second a 1024-byte buffer lasts 64 ms.
    m_remainingMs = m_queue.front()->bytes * 1000LL / m_format.averageBytesPerSecond;
    m_headClock.start();
    m_timer.start(static_cast<int>(m_remainingMs));
}

void NullSoundOutput::FinishHead() {
    if (m_queue.empty())
        return;
    SoundBuffer* done = m_queue.front();
    m_queue.pop_front();
    done->queued = false;
    const size_t count = std::min<size_t>(done->bytes / 2, done->data.size());
    m_played.insert(m_played.end(), done->data.begin(), done->data.begin() + count);
    // Comes before the signal because a listener may call Write from it. With the queue empty,
    // that Write then finds its buffer at the head and starts the timer itself, once.
    StartHead();
    emit BufferDone(done);
}

int NullSoundOutput::Pause() {
    if (!m_open)
        return kNotOpen;
    if (!m_paused && m_timer.isActive()) {
        // A 64 ms buffer paused after 20 ms keeps 44 ms. Restart also restarts the clock, so a
        // second pause subtracts only the time since then.
        m_remainingMs = std::max<qint64>(0, m_remainingMs - m_headClock.elapsed());
        m_timer.stop();
    }
    m_paused = true;
    return kOk;
}

int NullSoundOutput::Restart() {
    if (!m_open)
        return kNotOpen;
    if (m_paused && !m_queue.empty()) {
        m_headClock.start();
        m_timer.start(static_cast<int>(m_remainingMs));
    }
    m_paused = false;
    return kOk;
}

int NullSoundOutput::Reset() {
    if (!m_open)
        return kNotOpen;
    m_timer.stop();
    m_paused = false;
    std::deque<SoundBuffer*> queued;
    // The queue is emptied first and the signals are posted, so listeners run after Reset has
    // returned and see no buffer waiting.
    queued.swap(m_queue);
    for (SoundBuffer* buffer : queued) {
        buffer->queued = false;
        QMetaObject::invokeMethod(
            this, [this, buffer] { emit BufferDone(buffer); }, Qt::QueuedConnection);
    }
    return kOk;
}

int NullSoundOutput::Close() {
    if (!m_open)
        return kNotOpen;
    m_timer.stop();
    // Buffers still waiting are dropped without a BufferDone; calling Reset beforehand reports
    // them.
    m_queue.clear();
    m_open = false;
    QMetaObject::invokeMethod(this, &SoundOutput::Closed, Qt::QueuedConnection);
    return kOk;
}
