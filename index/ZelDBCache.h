#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/QmEvent.h"
#include "core/QmThread.h"
#include "core/Singleton.h"
#include "index/FolderWatchInfo.h"
#include "index/IndexLease.h"
#include "index/IndexLock.h"
#include "index/ReadProblems.h"
#include "index/ZelDBFileScanner.h"

// The index service: keeps the calls index in step with the recording files of the watched
// folders. Its worker thread waits on its events, the folders' change notifications and a
// polling timer, and runs scans: a full scan at start and on request, one folder when it
// changed, every folder after a quiet period.
//
// The service owns the one connection to the calls database. Other threads run their own
// statements on it only while they hold the connection lock (UseConnection); the service holds
// that lock for the whole of each pass, so another thread never waits longer than one pass and
// never runs inside one of the service's transactions or savepoints.
class ZelDBCache : public ZelDBFileScanner, public CQmThread {
public:
    // Notice codes for the user interface.
    enum Notice {
        kCallsChanged = 3,
        kProgress = 6,
        kWatchListChanged = 7,
        kFullScanEnd = 9,
        kGatheringStarts = 10,
        kGatheringEnds = 11,
        kScanComplete = 12,
        // A poll or the scan of a changed folder that read recordings has ended; the status
        // holds what it did. Quiet scans send nothing.
        kScanEnd = 13,
        // The database could not be opened: the service has ended (GetFatalError).
        kServiceFailed = -1,
    };

    struct Options {
        bool pollingScan = true;     // "Cache.PollingScan"
        uint32_t pollingDelay = 30;  // "Cache.PollingDelay", seconds
        // How often an instance that follows a shared index another keeps tries to take it
        // over, and looks for the other's changes, in seconds.
        uint32_t leaseRetry = 15;
    };

    // What the scan running (or the last one) has done; each scan starts its own count.
    struct Status {
        std::string text;
        uint32_t counter = 0;  // recordings read
        int64_t total = -1;    // -1: unknown
        uint32_t indexed = 0;  // calls written: new ones and ones read again
    };

    using Notifier = std::function<void(int code)>;
    using OptionsReader = std::function<Options()>;

    static constexpr int kProgressIntervalMs = 50;
    static constexpr int kChangeSettleMs = 1000;  // lets writers finish before a folder scan
    static constexpr int kStopCheckIntervalMs = 10;

    ZelDBCache();
    ~ZelDBCache() override;

    static std::shared_ptr<ZelDBCache> Instance() { return Singleton<ZelDBCache>::Instance(); }

    // Throws std::runtime_error "already connected to database" when connected, and
    // IndexLock::Exception when another indexer keeps this database; an empty path opens the
    // default database.
    bool Connect(const std::string& path = {});
    // A server's index is shared: the file lock does not apply to it.
    bool Connect(const DatabaseLocation& location);
    // Where a scan connects when the service is not connected yet (the default file until
    // set); taken at the next connection.
    void SetLocation(const DatabaseLocation& location);
    DatabaseLocation GetLocation() const;
    std::string GetDefaultPath() const override;

    // Sorted, without duplicates; applied at once when the thread is not running.
    void SetWatchFolders(const std::vector<std::string>& folders);
    std::vector<std::string> GetWatchFolders() const;

    void RequestScan() { m_scanEvent.Set(); }
    void RequestRescan() { m_rescanEvent.Set(); }
    void Wake() { m_wakeEvent.Set(); }

    // Called on the service thread; the receiver hands the code to the user-interface thread.
    void SetNotifier(Notifier notifier);
    // Called on the service thread when a pass ends and what could not be read differs from
    // before (GetReadProblems); apart from the notices, whose order tools compare.
    void SetProblemsNotifier(std::function<void()> notifier);
    // Read each time the thread builds its wait list.
    void SetOptionsReader(OptionsReader reader);
    // The options as the service takes them each time it builds its wait list.
    Options ReadOptions() const;

    Status ReadStatus() const;
    // What the last passes could not read, and why; any thread may ask.
    ReadProblems::Snapshot GetReadProblems() const { return m_problems.Current(); }

    // Held by any other thread while it runs statements on the service's connection.
    std::unique_lock<std::recursive_mutex> UseConnection() {
        return std::unique_lock(m_connectionLock);
    }
    // The same lock only when it is free now (owns_lock() tells): for the user-interface
    // thread, which shows what it has rather than wait for a long statement.
    std::unique_lock<std::recursive_mutex> TryUseConnection() {
        return std::unique_lock(m_connectionLock, std::try_to_lock);
    }

    // A scan run by the service thread ends early once the thread is asked to stop; a scan run
    // directly by a caller always completes. Asked for every file, so the stop event itself is
    // looked at only every few milliseconds.
    bool StopRequested() const;
    bool ShouldContinueScan() override { return !StopRequested(); }

    // The scans, public so that they can be driven directly (tests, tools).
    bool FullScan();
    bool ScanFolder(const std::string& folder);
    bool PollFolders();
    bool ApplyWatchListChange();
    bool HandleFolderChange(size_t rootIndex);
    // The error that ended the thread, empty while none did.
    std::string GetFatalError() const;
    // Whether the last rebuild could not empty the index; its scan then ran over the old tables.
    bool RebuildFailed() const { return m_rebuildFailed; }
    // A shared index is scanned by the one instance that holds its lease; the others only read
    // it and tell of the changes they see. An index of this machine is always kept here.
    bool KeepsIndex();
    // KeepsIndex, and FollowChanges for an instance that follows, with their routine statements
    // left out of the log.
    bool KeepsIndexQuietly();
    // For an instance that follows: kCallsChanged once the index differs from when it looked
    // last.
    void FollowChanges();
    // Whether the last look found the shared index kept by another instance.
    bool Following() const { return m_following; }

protected:
    int32_t Run() override;

private:
    void ApplyWatchList();
    bool RecreateScannerTable();
    bool UpdatePass();
    // deferIndexes: many rows into an empty [calls]; its indexes are made once, at the end.
    bool InsertPass(bool deferIndexes = false);
    bool DeleteCallsPass();
    bool DeleteSubPass();
    bool DeleteFoldersPass();
    bool DeletePass(const char* savepoint);
    bool ArmPollingTimer(const Options& options);
    // The passes over one folder's own files, for ScanFolder and PollFolders.
    bool ScanOneFolder(const std::string& folder);
    // Lists a recording a pass could not read, with a log line when that is news.
    void NoteUnreadable(const RecordingFacts& facts);
    // Lists a watched folder that is not there or cannot be listed; true when so.
    bool NoteMissingRoot(const std::string& root);
    void EndProblemsPass(bool changed);

    void Notify(int code);
    void NotifyProgress();
    void SetStatus(const std::string& text, uint32_t counter, int64_t total);
    // A scan's own count begins.
    void BeginStatus(const std::string& text);
    // A call row was inserted or updated.
    void CallWritten();
    void StepStatus(const std::string& text);
    void MarkChanged();
    bool TakeChanged();

    QmEvent m_rescanEvent{QmEvent::Mode::AutoReset, false};
    QmEvent m_scanEvent{QmEvent::Mode::AutoReset, false};
    QmEvent m_wakeEvent{QmEvent::Mode::AutoReset, false};
    QmEvent m_watchListEvent{QmEvent::Mode::AutoReset, false};
    int m_timer = -1;
    IndexLock m_indexLock;
    DatabaseLocation m_location;  // what Connect was given, for connecting again
    IndexLease m_lease;
    std::atomic<bool> m_following{false};
    std::string m_followedState;

    mutable std::recursive_mutex m_folderListLock;
    std::vector<std::string> m_newFolderList;
    std::vector<std::shared_ptr<FolderWatchInfo>> m_roots;

    ReadProblems m_problems;
    // While set, the lines telling of new problems go here instead of the log: a poll writes
    // them after the statements of a look that changed nothing are dropped.
    std::vector<std::string>* m_problemLines = nullptr;

    mutable std::mutex m_statusLock;
    Status m_status;
    int64_t m_lastProgressMs = 0;
    bool m_changed = false;  // calls written or removed since it was taken

    mutable std::recursive_mutex m_connectionLock;
    mutable std::mutex m_callbackLock;
    Notifier m_notifier;
    std::function<void()> m_problemsNotifier;
    OptionsReader m_optionsReader;
    std::string m_fatalError;
    std::atomic<bool> m_rebuildFailed{false};
    std::atomic<std::thread::id> m_serviceThread{};
    // Used by the service thread alone (StopRequested).
    mutable int64_t m_nextStopCheckMs = 0;
    mutable bool m_stopSeen = false;
};
