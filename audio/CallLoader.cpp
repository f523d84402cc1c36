/*
 * Decodes recordings on a worker thread that sleeps until a path is waiting, then posts the result
 * back to the owner's thread. A request carries a serial number, and its result is delivered only
 * while that number is still the newest. The mutex guards the waiting request and the quit flag,
 * which are what the two threads share.
 */
#include "CallLoader.h"

#include "core/QmLogger.h"
#include "recording/ZelFile.h"

CallLoader::CallLoader(QObject* parent) : QObject(parent) {
    m_thread = std::thread([this] { Run(); });
}

CallLoader::~CallLoader() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
    }
    m_wake.notify_one();
    // Run uses the mutex and the condition variable, so it has to be over before the members are
    // destroyed.
    m_thread.join();
}

void CallLoader::Request(const QString& path) {
    m_busy = true;
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace(++m_serial, path);
    }
    m_wake.notify_one();
}

void CallLoader::Cancel() {
    std::lock_guard lock(m_mutex);
    m_pending.reset();
    // A decode already running is not interrupted; raising the number makes its result stale, and
    // the callback in Run drops it.
    ++m_serial;
    m_busy = false;
}

CallLoader::Call CallLoader::Load(const QString& path) {
    Call call;
    call.path = path;
    const std::string file = path.toStdString();
    std::vector<int16_t> samples;
    try {
        ZelFile recording;
        if (recording.Open(file) && recording.GetAudio(samples)) {
            recording.GetBookmarks(call.bookmarks);
            call.ok = true;
        }
        if (recording.IsOpen())
            recording.Close(false);
    } catch (const std::exception&) {
        MainLog()->Log("Player - *** ERROR *** Cannot open file '%s'.\n", file.c_str());
        // An exception can come after ok was set, for instance from Close.
        call.ok = false;
    }
    if (call.ok) {
        call.samples = MakeSharedSamples(std::move(samples));
        call.summary = std::make_shared<const WaveSummary>(*call.samples);
    } else {
        call.bookmarks.clear();
    }
    return call;
}

void CallLoader::Run() {
    for (;;) {
        std::pair<uint64_t, QString> request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_pending; });
            if (m_quit)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        // Runs without the lock, so Request and Cancel do not wait for a decode to end.
        Call call = Load(request.second);
        QMetaObject::invokeMethod(
            this,
            [this, serial = request.first, call = std::move(call)] {
                // If request 2 was made while 1 was decoding, result 1 finds m_serial at 2 and
                // leaves m_busy set for the second.
                if (serial != m_serial)
                    return;
                m_busy = false;
                emit Loaded(call);
            },
            Qt::QueuedConnection);
    }
}
