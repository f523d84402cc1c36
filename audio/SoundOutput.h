#pragma once

#include <QObject>
#include <array>
#include <cstdint>

#include "audio/PlaybackFeed.h"

// The format a sound device is opened with.
struct SoundFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t samplesPerSecond = 8000;
    uint32_t averageBytesPerSecond = 16000;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
};

// One buffer handed to a device: room for 512 samples and the bytes of it in use.
struct SoundBuffer {
    std::array<int16_t, PlaybackFeed::kBufferSamples> data{};
    uint32_t bytes = 0;
    bool prepared = false;
    bool queued = false;  // handed to the device and not yet reported done
};

// A sound output device: buffers are queued and reported done in order as they are played.
// Every verb gives 0 for success or an error number. Notifications arrive later, from the
// event loop of the thread that owns the device, never from inside a verb.
class SoundOutput : public QObject {
    Q_OBJECT
public:
    // The system's default output device.
    static constexpr uint32_t kDefaultDevice = 0xFFFFFFFF;
    // Error numbers.
    static constexpr int kOk = 0;
    static constexpr int kError = 1;
    static constexpr int kBadDeviceId = 2;
    static constexpr int kNotOpen = 5;
    static constexpr int kInvalidFormat = 32;
    static constexpr int kUnprepared = 34;

    using QObject::QObject;
    ~SoundOutput() override = default;

    virtual int Open(uint32_t device, const SoundFormat& format) = 0;
    // Identifies the open device in log lines.
    virtual uint32_t Handle() const = 0;
    virtual int Prepare(SoundBuffer& buffer) = 0;
    virtual int Unprepare(SoundBuffer& buffer) = 0;
    // The buffer must stay where it is until reported done.
    virtual int Write(SoundBuffer& buffer) = 0;
    virtual int Pause() = 0;
    virtual int Restart() = 0;
    // Stops at once and reports every queued buffer done.
    virtual int Reset() = 0;
    virtual int Close() = 0;

signals:
    void Opened();
    void BufferDone(SoundBuffer* buffer);
    void Closed();
};
