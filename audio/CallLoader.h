#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/SharedSamples.h"
#include "audio/WaveSummary.h"
#include "recording/Bookmark.h"

// Opens and decodes calls on a thread of its own, so that choosing a call (an hour of GSM
// takes over a second to decode) never freezes the window. Only the latest request counts:
// one not yet started is replaced by the next, and results of superseded ones are dropped.
class CallLoader : public QObject {
    Q_OBJECT
public:
    // Why a call cannot be played, or plays only in part.
    enum class Problem {
        kNone,
        kMissing,
        kDamaged,    // `detail` says what the recording layer found
        kEncrypted,  // no pass phrase set opens it
        kNoAccess,
        kEndsEarly,  // plays, but its audio stops before its header's duration
    };

    struct Call {
        QString path;
        bool ok = false;
        Problem problem = Problem::kNone;
        QString detail;
        int64_t readSamples = 0;       // kEndsEarly: the audio there is
        uint32_t expectedSeconds = 0;  // kEndsEarly: the duration the header gives
        SharedSamples samples;
        std::shared_ptr<const WaveSummary> summary;  // over *samples
        std::vector<Bookmark> bookmarks;
    };

    explicit CallLoader(QObject* parent = nullptr);
    // Waits for a decode under way to end.
    ~CallLoader() override;

    void Request(const QString& path);
    // Forgets every request made so far.
    void Cancel();
    bool Busy() const { return m_busy; }

    // The same work, on the calling thread.
    static Call Load(const QString& path);
    // What the player tells the person about the call; empty when it plays whole.
    static QString ProblemText(const Call& call);

signals:
    // On the thread that owns the loader, for the latest request only.
    void Loaded(const CallLoader::Call& call);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::pair<uint64_t, QString>> m_pending;
    bool m_quit = false;
    uint64_t m_serial = 0;  // owner's thread only
    bool m_busy = false;    // owner's thread only
    std::thread m_thread;
};
