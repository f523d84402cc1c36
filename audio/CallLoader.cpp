/*
 * Request leaves a path in a one-place slot; the worker thread in Run takes it, decodes it with
 * Load and posts the result back to the owner's thread. There the request's serial decides whether
 * Loaded is emitted or the result dropped. The mutex guards the slot and the quit flag, while the
 * busy flag and the comparison of serials stay on the owner's thread.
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
        // Set under the lock, so the worker cannot miss it between testing its wait condition and
        // going to sleep.
        m_quit = true;
        m_pending.reset();
    }
    m_wake.notify_one();
    m_thread.join();
}

void CallLoader::Request(const QString& path) {
    m_busy = true;
    {
        std::lock_guard lock(m_mutex);
        // Overwrites a request the worker has not taken yet; the new serial also outdates a decode
        // already running.
        m_pending.emplace(++m_serial, path);
    }
    m_wake.notify_one();
}

void CallLoader::Cancel() {
    std::lock_guard lock(m_mutex);
    m_pending.reset();
    // Emptying the slot does not reach a decode under way; the new serial makes its result fail
    // the comparison in Run.
    ++m_serial;
    m_busy = false;
}

namespace {

constexpr int64_t kSamplesPerSecond = 8000;

CallLoader::Problem ProblemOf(ZelFile::OpenFailure failure) {
    switch (failure) {
        case ZelFile::OpenFailure::kMissing:
            return CallLoader::Problem::kMissing;
        case ZelFile::OpenFailure::kNoAccess:
            return CallLoader::Problem::kNoAccess;
        case ZelFile::OpenFailure::kEncrypted:
            return CallLoader::Problem::kEncrypted;
        case ZelFile::OpenFailure::kNone:
        case ZelFile::OpenFailure::kDamaged:
            break;
    }
    return CallLoader::Problem::kDamaged;
}

// "mm:ss", or "h:mm:ss" from an hour on.
QString WholeSeconds(int64_t seconds) {
    const QChar zero(u'0');
    // 3599 seconds give 59:59, and 3725 give 1:02:05.
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
}

}  // namespace

CallLoader::Call CallLoader::Load(const QString& path) {
    Call call;
    call.path = path;
    const std::string file = path.toStdString();
    std::vector<int16_t> samples;
    uint32_t duration = 0;
    try {
        ZelFile recording;
        if (!recording.Open(file)) {
            call.problem = ProblemOf(recording.GetOpenFailure());
            call.detail = QString::fromStdString(recording.GetOpenError());
        } else if (recording.GetAudio(samples)) {
            recording.GetBookmarks(call.bookmarks);
            duration = recording.GetDuration();
            call.ok = true;
        } else {
            call.problem = Problem::kDamaged;
            call.detail = QStringLiteral("its audio cannot be decoded");
        }
        if (recording.IsOpen())
            recording.Close(false);
    } catch (const std::exception& error) {
        // Turned into a result here, because an exception that left the worker's thread function
        // would end the whole program through std::terminate.
        MainLog()->Log("Player - *** ERROR *** Cannot open file '%s'.\n", file.c_str());
        call.ok = false;
        call.problem = Problem::kDamaged;
        call.detail = QString::fromStdString(error.what());
    }
    if (call.ok) {
        // More than a second short of the header's duration: the file was cut (a copy that did not
        // finish, a recorder that stopped), not rounded.
        const int64_t count = static_cast<int64_t>(samples.size());
        // For a duration of 60 seconds, 471999 samples count as cut and 472000 do not. A duration
        // of 0 skips the test. The call stays ok, so the part that was read can still be played.
        if (duration > 0 && count + kSamplesPerSecond < duration * kSamplesPerSecond) {
            call.problem = Problem::kEndsEarly;
            call.readSamples = count;
            call.expectedSeconds = duration;
        }
        call.samples = MakeSharedSamples(std::move(samples));
        // Computed from the shared samples, so it must follow the move above.
        call.summary = std::make_shared<const WaveSummary>(*call.samples);
    } else {
        call.bookmarks.clear();
    }
    return call;
}

QString CallLoader::ProblemText(const Call& call) {
    const QString cannot = QStringLiteral("This recording cannot be played: ");
    switch (call.problem) {
        case Problem::kNone:
            break;
        case Problem::kMissing:
            return cannot + QStringLiteral("the file is missing.");
        case Problem::kNoAccess:
            return cannot + QStringLiteral("you may not read the file (its permissions).");
        case Problem::kEncrypted:
            return cannot + QStringLiteral(
                                "it is encrypted and no pass phrase set opens it. Set its pass "
                                "phrase in Encryption settings.");
        case Problem::kDamaged:
            return cannot + QStringLiteral("it is damaged (%1).").arg(call.detail);
        case Problem::kEndsEarly:
            return QStringLiteral("This recording ends early: only %1 of %2 could be read.")
                .arg(WholeSeconds(call.readSamples / kSamplesPerSecond),
                     WholeSeconds(call.expectedSeconds));
    }
    return {};
}

void CallLoader::Run() {
    for (;;) {
        std::pair<uint64_t, QString> request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_pending; });
            // With quit set the slot may be empty, so this test must come before the slot is
            // dereferenced.
            if (m_quit)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        // Decodes with the mutex released, so Request and Cancel do not wait for it.
        Call call = Load(request.second);
        QMetaObject::invokeMethod(
            this,
            [this, serial = request.first, call = std::move(call)] {
                // After a newer request the busy flag must stay set for that one; after Cancel it
                // is already clear.
                if (serial != m_serial)
                    return;
                m_busy = false;
                emit Loaded(call);
            },
            Qt::QueuedConnection);
    }
}
