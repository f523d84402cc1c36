/*
 * Drives a sound device through one playback at a time. Play opens a new device, fills the
 * rotating buffers and starts the timer; from then on a finished buffer triggers the next fill,
 * and the timer reports the position and notices the end. FillOne takes its samples from
 * PlaybackFeed::Fill, which moves m_position along the range. Stop is the common way out, for the
 * normal end as well as for device errors, and CloseDevice hands the old device over to be deleted
 * later.
 */
#include "PlaybackEngine.h"

#include <algorithm>
#include <exception>

#include "core/QmLogger.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"

PlaybackEngine::PlaybackEngine(DeviceFactory factory, PlayRight mayPlay, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_mayPlay(std::move(mayPlay)) {
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &PlaybackEngine::OnTimer);
}

PlaybackEngine::~PlaybackEngine() {
    Stop();
}

void PlaybackEngine::Load(SharedSamples samples, std::string path) {
    Stop();
    // A null pointer becomes an empty call, so m_samples can be dereferenced without a check.
    m_samples = samples ? std::move(samples) : MakeSharedSamples({});
    m_path = std::move(path);
    m_logged = false;
    m_position = {};
}

void PlaybackEngine::Clear() {
    Load(SharedSamples{}, {});
}

// Unlike Load, this keeps m_path and m_logged, so a call already logged as played is not logged
// again after its audio changes.
void PlaybackEngine::ReplaceSamples(SharedSamples samples) {
    Stop();
    m_samples = samples ? std::move(samples) : MakeSharedSamples({});
    m_position = {};
}

bool PlaybackEngine::Play(int64_t start, int64_t end) {
    const int64_t count = static_cast<int64_t>(m_samples->size());
    if (m_state != State::Stopped || count == 0)
        return false;
    // With 8000 samples, a request for -5 to 9000 becomes 0 to 8000. The end is held at or above
    // the start, so a reversed range turns out empty and is refused.
    start = std::clamp<int64_t>(start, 0, count);
    end = std::clamp<int64_t>(end, start, count);
    if (start >= end)
        return false;
    if (!OpenDevice())
        return false;
    // Comes after the device has opened, so a refused or failed start leaves no playback line in
    // the recording's log.
    LogFirstPlayback();

    m_rangeStart = start;
    m_rangeEnd = end;
    m_position = {start, 0};
    m_nextBuffer = 0;
    emit Started(start, end);
    SetState(State::Playing);
    m_timer.start();
    // Queues up to four buffers at once to give the device a reserve. The state is checked on each
    // turn because a failed write, or a listener to the signals above, may have stopped playback.
    for (int i = 0; i < kBufferCount && m_state == State::Playing && m_position.feed < m_rangeEnd;
         ++i)
        FillOne();
    return m_state == State::Playing;
}

bool PlaybackEngine::OpenDevice() {
    // Asked again at each start, and a missing function counts as no.
    if (!m_mayPlay || !m_mayPlay())
        return false;
    std::unique_ptr<SoundOutput> device = m_factory ? m_factory() : nullptr;
    const int result = device ? device->Open(SoundOutput::kDefaultDevice, SoundFormat{})
                              : SoundOutput::kBadDeviceId;
    if (result != SoundOutput::kOk) {
        MainLog()->Log(
            "Player - *** ERROR *** Cannot open audio device 0x%08X for playback, result: %d.\n",
            SoundOutput::kDefaultDevice, result);
        Stop();
        return false;
    }
    // Kept for the handlers below, which may run after m_device has given the device up.
    SoundOutput* raw = device.get();
    connect(raw, &SoundOutput::Opened, this, [raw] {
        MainLog()->Log("Player - Device 0x%08X opened for playback.\n", raw->Handle());
    });
    connect(raw, &SoundOutput::Closed, this, [this, raw] {
        MainLog()->Log("Player - Playback device 0x%08X is closed.\n", raw->Handle());
        if (m_device.get() == raw) {  // closed by the system, not by Stop
            m_timer.stop();
            // The device is in the middle of emitting Closed, so it must not be deleted on the
            // spot.
            m_device.release()->deleteLater();
            SetState(State::Stopped);
            emit Stopped();
        }
    });
    connect(raw, &SoundOutput::BufferDone, this, &PlaybackEngine::OnBufferDone);
    m_device = std::move(device);
    MainLog()->Log("Player - Opening audio device 0x%08X for playback.  handle:0x%08X.\n",
                   SoundOutput::kDefaultDevice, m_device->Handle());

    for (SoundBuffer& buffer : m_buffers) {
        buffer = SoundBuffer{};
        buffer.bytes = sizeof buffer.data;
        const int status = m_device->Prepare(buffer);
        if (status != SoundOutput::kOk) {
            MainLog()->Log(
                "Player - *** ERROR *** Could not prepare buffers to audio device. status: %d.\n",
                status);
            // The device is already in m_device, so Stop unprepares the buffers done so far and
            // closes it.
            Stop();
            return false;
        }
    }
    return true;
}

void PlaybackEngine::FillOne() {
    if (m_state == State::Stopped || !m_device || m_position.feed >= m_rangeEnd)
        return;
    SoundBuffer& buffer = m_buffers[m_nextBuffer];
    // Buffers are used strictly in turn. If the next one is still with the device there is nothing
    // to fill, and its BufferDone will bring control back here.
    if (buffer.queued)
        return;
    const int n = PlaybackFeed::Fill(*m_samples, m_rangeEnd, m_speed, m_position, buffer.data);
    if (n == 0)
        return;
    // Two bytes per sample; the last buffer of a range may be short, such as 200 bytes for 100
    // samples.
    buffer.bytes = static_cast<uint32_t>(n) * 2;
    const int status = m_device->Write(buffer);
    if (status != SoundOutput::kOk) {
        MainLog()->Log(
            "Player - *** ERROR *** Could not write buffer to audio device. status: %d.\n", status);
        Stop();
        return;
    }
    m_nextBuffer = (m_nextBuffer + 1) % kBufferCount;
}

// Which buffer finished does not matter, since m_nextBuffer already names the one whose turn it
// is.
void PlaybackEngine::OnBufferDone(SoundBuffer*) {
    FillOne();
}

bool PlaybackEngine::AnyQueued() const {
    return std::any_of(m_buffers.begin(), m_buffers.end(),
                       [](const SoundBuffer& b) { return b.queued; });
}

void PlaybackEngine::OnTimer() {
    if (!m_device || m_state == State::Stopped)
        return;
    const int64_t count = static_cast<int64_t>(m_samples->size());
    // The range is over once everything of it was fed and the device has played it out; closing
    // at the last feed would cut off up to four buffers of sound.
    if (m_position.feed >= m_rangeEnd && !AnyQueued()) {
        // Sent before Stop, so listeners get the final position while playback still counts as
        // active. Above normal speed the feed can step past the last sample, hence the limit.
        emit PositionChanged(std::min(m_position.feed, count));
        Stop();
        return;
    }
    emit PositionChanged(std::min(m_position.feed, count));
}

void PlaybackEngine::Pause() {
    if (m_state != State::Playing || !m_device)
        return;
    const int status = m_device->Pause();
    if (status != SoundOutput::kOk) {
        MainLog()->Log("Player - *** ERROR *** Could not pause playback. status: %d\n", status);
        Stop();
        return;
    }
    // The timer keeps running during a pause, so a Seek made meanwhile still shows up through
    // PositionChanged.
    SetState(State::Paused);
}

void PlaybackEngine::Resume() {
    if (m_state != State::Paused || !m_device)
        return;
    const int status = m_device->Restart();
    if (status != SoundOutput::kOk) {
        MainLog()->Log(
            "Player - *** ERROR *** Could not restart playback after pause. status: %d\n", status);
        Stop();
        return;
    }
    SetState(State::Playing);
}

void PlaybackEngine::Stop() {
    m_timer.stop();
    // Read before the device is closed, so that Stopped is emitted only when there was something
    // to stop. This lets Load and the error paths call Stop freely.
    const bool wasActive = m_device || m_state != State::Stopped;
    CloseDevice();
    SetState(State::Stopped);
    if (wasActive)
        emit Stopped();
}

void PlaybackEngine::CloseDevice() {
    if (!m_device)
        return;
    // Makes the device give up its queued buffers before they are unprepared.
    m_device->Reset();
    for (SoundBuffer& buffer : m_buffers) {
        // Cleared here as well, so no buffer looks busy to AnyQueued or FillOne once the device is
        // gone.
        buffer.queued = false;
        if (!buffer.prepared)
            continue;
        const int status = m_device->Unprepare(buffer);
        if (status != SoundOutput::kOk) {
            MainLog()->Log(
                "Player - *** ERROR *** Could not unprepare buffer to audio device. status: "
                "%d.\n",
                status);
        }
    }
    // Buffers reported done after this belong to a finished playback.
    disconnect(m_device.get(), &SoundOutput::BufferDone, this, &PlaybackEngine::OnBufferDone);
    const int result = m_device->Close();
    MainLog()->Log("Player - Closing playback audio device. result: %d.\n", result);
    // Released before the posted Closed signal arrives; the handler in OpenDevice then sees a
    // different m_device and only logs.
    SoundOutput* device = m_device.release();
    if (result == SoundOutput::kOk) {
        // Kept until it says it is closed, so that the notification is still logged.
        device->setParent(this);
        connect(device, &SoundOutput::Closed, device, &QObject::deleteLater);
    } else {
        // No Closed signal is expected after a failed close, so deletion does not wait for one.
        device->deleteLater();
    }
}

void PlaybackEngine::Seek(int64_t sample) {
    if (m_state == State::Stopped)
        return;
    const int64_t count = static_cast<int64_t>(m_samples->size());
    // Only the feed moves: buffers already queued still play first, up to 256 ms of the old place.
    m_position.feed = std::clamp<int64_t>(sample, 0, count);
    m_rangeStart = 0;
    m_rangeEnd = count;
    emit RangeChanged(0, count);
    // Buffers all played out while the feed sat at the old end: start feeding again.
    if (m_state == State::Playing && !AnyQueued())
        for (int i = 0; i < kBufferCount; ++i)
            FillOne();
}

void PlaybackEngine::SetSpeed(int percent) {
    // Takes effect from the next buffer filled; those already queued keep their speed.
    m_speed = std::clamp(percent, PlaybackFeed::kMinSpeed, PlaybackFeed::kMaxSpeed);
}

void PlaybackEngine::SetState(State state) {
    // Setting the same state again is silent, so StateChanged stands for a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

void PlaybackEngine::LogFirstPlayback() {
    if (m_logged)
        return;
    // Set before the attempt, so a recording that cannot be written is tried once per Load and not
    // at each Play.
    m_logged = true;
    if (m_path.empty())
        return;
    ZelFile file;
    try {
        file.Open(m_path);
    } catch (const std::exception&) {
        // An unreadable recording gets the file-log error line below.
    }
    try {
        LogToFile(file, "Audio playback");
        if (file.IsOpen())
            file.Close(false);
    } catch (const std::exception& e) {
        MainLog()->Log("Player - *** ERROR *** Could not log playback to file '%s': %s\n",
                       m_path.c_str(), e.what());
    }
}
