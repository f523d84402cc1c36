/*
 * Keeps the calls index in step with the watched folders from one service thread. Run sleeps in
 * poll on a stop event, request events, one handle per watched folder and an optional timer, and
 * serves one of them per turn. Callers on other threads set options, folders and notifiers under
 * locks and mostly signal the thread instead of doing its work. On a server several instances can
 * share one index: the holder of the lease writes it, while the others look for changes and retry
 * the lease. Each pass resets the shared status and change flag, scans, then sends notices
 * according to what they hold.
 */
#include "ZelDBCache.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "db/SqlRun.h"

namespace {

// Taken from the steady clock, so setting the system time neither stretches nor cuts the intervals
// measured with it.
int64_t ElapsedMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ZelDBCache::ZelDBCache() : CQmThread("ZelDBCache") {
    // On failure this is -1, which the destructor and ArmPollingTimer test for; the rest of the
    // object works without the timer.
    m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

ZelDBCache::~ZelDBCache() {
    // The thread uses this object's members: it must end before they go.
    RequestStop();
    if (IsJoinable())
        Stop();
    if (m_timer >= 0)
        close(m_timer);
}

std::string ZelDBCache::GetDefaultPath() const {
    return GetCallsDatabasePath();
}

bool ZelDBCache::Connect(const std::string& path) {
    DatabaseLocation location;
    location.file = path;
    return Connect(location);
}

// Throws when already connected and gives false when the index cannot be opened. The location is
// recorded before the attempt, so GetLocation reports it even after a failure.
bool ZelDBCache::Connect(const DatabaseLocation& location) {
    if (IsConnected())
        throw std::runtime_error("already connected to database");
    std::lock_guard lock(m_connectionLock);
    m_location = location;
    // An index in a file is claimed before it is opened, under the default path when none was
    // given. A server index is shared through the lease instead, see KeepsIndex.
    if (!location.IsServer())
        m_indexLock.Acquire(location.file.empty() ? GetDefaultPath() : location.file);
    if (!Open(location))
        return false;
    if (location.IsServer()) {
        // The passes compare [calls] with [scanner] through NOT IN and IN over the whole
        // scan: with the server's default working memory those sub-queries are not hashed and
        // a scan of 100,000 files takes hours. [scanner] is a temporary table: with the default
        // buffers for those, a scan of 100,000 files writes it out to disk and reads it back at
        // each pass. (Those buffers can be set only before the session's first temporary table.)
        auto statement = sqlrun::NewStatement(GetConnection());
        // A failure here costs speed, not correctness, so it is logged and the connection still
        // counts as made.
        if (!statement ||
            !sqlrun::Exec(*statement, "SET work_mem = '256MB'; SET temp_buffers = '64MB';"))
            MainLog()->Log("ZelDBCache - ### WARNING ### Could not set the working memory.\n");
    }
    return true;
}

// Only records the location; nothing is opened or reconnected.
void ZelDBCache::SetLocation(const DatabaseLocation& location) {
    std::lock_guard lock(m_connectionLock);
    m_location = location;
}

DatabaseLocation ZelDBCache::GetLocation() const {
    std::lock_guard lock(m_connectionLock);
    return m_location;
}

void ZelDBCache::SetNotifier(Notifier notifier) {
    std::lock_guard lock(m_callbackLock);
    m_notifier = std::move(notifier);
}

void ZelDBCache::SetProblemsNotifier(std::function<void()> notifier) {
    std::lock_guard lock(m_callbackLock);
    m_problemsNotifier = std::move(notifier);
}

void ZelDBCache::SetOptionsReader(OptionsReader reader) {
    std::lock_guard lock(m_callbackLock);
    m_optionsReader = std::move(reader);
}

// The reader runs with m_callbackLock held, so SetOptionsReader on another thread waits until it
// has returned. Without a reader the default options apply.
ZelDBCache::Options ZelDBCache::ReadOptions() const {
    std::lock_guard lock(m_callbackLock);
    return m_optionsReader ? m_optionsReader() : Options{};
}

// Meant to be asked often from inside a scan. Only the service thread can get true: a pass that
// another thread runs directly is not cut short. The real check is made at most once per
// kStopCheckIntervalMs, and once a stop has been seen the answer stays true until Run starts
// again.
bool ZelDBCache::StopRequested() const {
    if (std::this_thread::get_id() != m_serviceThread.load())
        return false;
    if (m_stopSeen)
        return true;
    const int64_t now = ElapsedMs();
    if (now < m_nextStopCheckMs)
        return false;
    m_nextStopCheckMs = now + kStopCheckIntervalMs;
    m_stopSeen = !ShouldRun();
    return m_stopSeen;
}

std::string ZelDBCache::GetFatalError() const {
    std::lock_guard lock(m_statusLock);
    return m_fatalError;
}

// Each path is brought to its stored form before duplicates are removed, so "/b/", "/a" and "/b"
// become "/a", "/b". Errors are logged and do not reach the caller.
void ZelDBCache::SetWatchFolders(const std::vector<std::string>& folders) {
    try {
        std::vector<std::string> list;
        list.reserve(folders.size());
        for (const std::string& folder : folders)
            if (!folder.empty())
                list.push_back(NormaliseFolderPath(folder));
        // Paths name different folders when they differ in case: compare them exactly.
        std::sort(list.begin(), list.end());
        // std::unique drops only neighbouring duplicates, so the list must be sorted first.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        {
            std::lock_guard lock(m_folderListLock);
            m_newFolderList = std::move(list);
        }
        // While the thread runs, it alone swaps the roots, since it is polling their handles; here
        // it is only told to. With no running thread the list takes effect at once.
        if (IsJoinable() && ShouldRun())
            m_watchListEvent.Set();
        else
            ApplyWatchList();
    } catch (const std::bad_alloc& error) {
        MainLog()->Log("ZelCache - *** ERROR *** Memory error '%s' while setting watch folders.\n",
                       error.what());
    } catch (const std::exception& error) {
        MainLog()->Log("ZelCache - *** ERROR *** Error '%s' while setting watch folders.\n",
                       error.what());
    } catch (...) {
        MainLog()->Log("ZelCache - *** ERROR *** Error while setting watch folders.\n");
    }
}

// Gives the folders in force. A list just handed to a running thread shows up here only after the
// thread has applied it.
std::vector<std::string> ZelDBCache::GetWatchFolders() const {
    std::lock_guard lock(m_folderListLock);
    std::vector<std::string> paths;
    for (const auto& root : m_roots)
        paths.push_back(root->Path());
    return paths;
}

// Builds every root anew, including those whose path was already watched, so shared pointers taken
// earlier refer to the old objects.
void ZelDBCache::ApplyWatchList() {
    std::lock_guard lock(m_folderListLock);
    m_roots.clear();
    for (const std::string& folder : m_newFolderList) {
        auto root = std::make_shared<FolderWatchInfo>();
        root->Watch(folder);
        m_roots.push_back(std::move(root));
    }
}

// Status block and notices.

void ZelDBCache::Notify(int code) {
    // The notifier runs on the calling thread under m_callbackLock: once SetNotifier returns, the
    // old notifier is no longer running on another thread.
    std::lock_guard lock(m_callbackLock);
    if (m_notifier)
        m_notifier(code);
}

// Limits progress notices to one per kProgressIntervalMs. The status lock is released before
// Notify, so a notifier can call ReadStatus.
void ZelDBCache::NotifyProgress() {
    {
        std::lock_guard lock(m_statusLock);
        const int64_t now = ElapsedMs();
        if (now - m_lastProgressMs <= kProgressIntervalMs)
            return;
        m_lastProgressMs = now;
    }
    Notify(kProgress);
}

ZelDBCache::Status ZelDBCache::ReadStatus() const {
    std::lock_guard lock(m_statusLock);
    return m_status;
}

// Leaves the indexed count as it is; BeginStatus is the one that resets it.
void ZelDBCache::SetStatus(const std::string& text, uint32_t counter, int64_t total) {
    std::lock_guard lock(m_statusLock);
    m_status.text = text;
    m_status.counter = counter;
    m_status.total = total;
}

// Replaces the whole status, so that the counter tested at the end of a pass speaks of that pass
// alone.
void ZelDBCache::BeginStatus(const std::string& text) {
    std::lock_guard lock(m_statusLock);
    m_status = Status{text, 0, -1, 0};
}

void ZelDBCache::CallWritten() {
    std::lock_guard lock(m_statusLock);
    ++m_status.indexed;
    m_changed = true;
}

void ZelDBCache::StepStatus(const std::string& text) {
    std::lock_guard lock(m_statusLock);
    ++m_status.counter;
    m_status.text = text;
}

void ZelDBCache::MarkChanged() {
    std::lock_guard lock(m_statusLock);
    m_changed = true;
}

// Reads and clears under one lock, so a change marked by another thread is not lost in between.
// Passes call it first to drop an older mark and again at the end to decide on kCallsChanged.
bool ZelDBCache::TakeChanged() {
    std::lock_guard lock(m_statusLock);
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

// The thread.

bool ZelDBCache::ArmPollingTimer(const Options& options) {
    if (m_timer < 0)
        return false;
    // The repeat interval stays zero, so the timer fires once. Run arms it again at every turn,
    // which makes the delay count from the last event handled.
    itimerspec when{};
    // A delay of 0 would poll without pause and hold a processor: poll after a second instead.
    when.it_value.tv_sec = std::max<uint32_t>(options.pollingDelay, 1);
    return timerfd_settime(m_timer, 0, &when, nullptr) == 0;
}

int32_t ZelDBCache::Run() {
    MainLog()->Log("ZelDBCache::ThreadMemberFunc: entering thread.\n");
    m_nextStopCheckMs = 0;
    m_stopSeen = false;
    // Set after the two stop fields are reset; from here on StopRequested answers for this thread.
    m_serviceThread = std::this_thread::get_id();
    // These numbers are positions in the waits list below and must keep its order. The roots come
    // after them and the timer last: with two roots they take slots 5 and 6, and the timer slot 7.
    enum Slot { kStop, kRescan, kScan, kWake, kWatchList, kFirstRoot };
    for (;;) {
        // Read afresh each turn, so changed options count from the next wake-up.
        const Options options = ReadOptions();
        std::vector<pollfd> waits = {{StopEvent().Fd(), POLLIN, 0},
                                     {m_rescanEvent.Fd(), POLLIN, 0},
                                     {m_scanEvent.Fd(), POLLIN, 0},
                                     {m_wakeEvent.Fd(), POLLIN, 0},
                                     {m_watchListEvent.Fd(), POLLIN, 0}};
        size_t roots = 0;
        {
            std::lock_guard lock(m_folderListLock);
            for (const auto& root : m_roots)
                waits.push_back({root->RecursiveHandle(), POLLIN, 0});
            roots = m_roots.size();
        }
        const size_t timerSlot = waits.size();
        if (options.pollingScan) {
            // When the timer could not be created its descriptor is negative; poll skips such an
            // entry, and the other events still work.
            if (!ArmPollingTimer(options))
                MainLog()->Log("ZelCache - *** ERROR *** Could not set folder watch timer.\n");
            waits.push_back({m_timer, POLLIN, 0});
        } else if (m_timer >= 0) {
            // A zero time disarms the timer that an earlier turn may have set.
            const itimerspec off{};
            timerfd_settime(m_timer, 0, &off, nullptr);
        }

        // Following a shared index: its lease is tried again now and then.
        const bool following = m_location.IsServer() && !m_lease.IsHeld();
        // In milliseconds: a leaseRetry of 30 gives 30000, and 0 is raised to 1000 so that the
        // loop does not spin. -1 waits without limit.
        const int timeout =
            following ? static_cast<int>(std::max<uint32_t>(options.leaseRetry, 1)) * 1000 : -1;
        const int ready = poll(waits.data(), waits.size(), timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && following) {
            // True here means that the lease has just been taken over, so the whole index is
            // brought up to date.
            if (KeepsIndexQuietly())
                FullScan();
            if (!GetFatalError().empty())
                break;
            continue;
        }
        if (ready <= 0) {
            MainLog()->Log(
                "ZelDBCache::ThreadMemberFunc: *** ERROR *** WaitForMultipleObjects returns "
                "0x%08X\n",
                static_cast<unsigned>(errno));
            break;
        }
        // The first ready slot is served, so a stop goes before all else. Other ready descriptors
        // stay ready and are found at the next poll.
        size_t fired = 0;
        while (fired < waits.size() && !(waits[fired].revents & (POLLIN | POLLERR | POLLHUP)))
            ++fired;

        if (fired == kStop)
            break;
        if (fired == kRescan) {
            // Nothing to take means that the event was already consumed, so the loop goes back to
            // waiting.
            if (!m_rescanEvent.TryTake())
                continue;
            // A follower must not drop tables that another instance keeps; the request, already
            // taken, ends here.
            if (!KeepsIndex())
                continue;
            MainLog()->Log("ZelDBCache - Rescanning files...\n");
            bool recreated = false;
            {
                // Held for the whole rebuild, so that other users of this lock do not meet
                // half-made tables.
                std::lock_guard lock(m_connectionLock);
                try {
                    recreated = Recreate();
                    if (!recreated)
                        MainLog()->Log("ZelDBCache - *** ERROR *** Could not create the tables.\n");
                } catch (const std::exception& error) {
                    MainLog()->Log("ZelDBCache - *** ERROR *** %s.\n", error.what());
                }
            }
            // Recorded before the scan is requested. The scan follows even after a failed rebuild,
            // at a later turn of the loop.
            m_rebuildFailed = !recreated;
            m_scanEvent.Set();
        } else if (fired == kScan) {
            if (!m_scanEvent.TryTake())
                continue;
            FullScan();
            if (!GetFatalError().empty())
                break;
        } else if (fired == kWake) {
            // Taking the event is all there is to do: the next turn reads the options and arms the
            // timer again.
            m_wakeEvent.TryTake();
        } else if (fired == kWatchList) {
            if (!m_watchListEvent.TryTake())
                continue;
            ApplyWatchListChange();
        } else if (fired >= kFirstRoot && fired < kFirstRoot + roots) {
            HandleFolderChange(fired - kFirstRoot);
        } else if (fired == timerSlot) {
            uint64_t expirations;
            // Reading clears the timer's ready state; the number of expirations does not matter.
            [[maybe_unused]] const ssize_t got = read(m_timer, &expirations, sizeof expirations);
            PollFolders();
        }
    }
    MainLog()->Log("ZelDBCache::ThreadMemberFunc: exiting thread.\n");
    return GetFatalError().empty() ? 0 : 1;
}

// Compares folders by exact path. Going from "/a", "/b" to "/b", "/c" removes "/a" and adds "/c",
// and only "/c" is gathered.
bool ZelDBCache::ApplyWatchListChange() {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    {
        std::lock_guard lock(m_folderListLock);
        std::vector<std::string> current;
        for (const auto& root : m_roots)
            current.push_back(root->Path());
        for (const auto& path : current)
            if (std::find(m_newFolderList.begin(), m_newFolderList.end(), path) ==
                m_newFolderList.end())
                removed.push_back(path);
        for (const auto& path : m_newFolderList)
            if (std::find(current.begin(), current.end(), path) == current.end())
                added.push_back(path);
        // Called inside the lock so that the list compared is the list applied. ApplyWatchList
        // locks m_folderListLock again, which requires a recursive mutex.
        ApplyWatchList();
    }
    BeginStatus("Scanning watch folders");
    bool ok = RecreateScannerTable();
    if (!added.empty() && KeepsIndex()) {
        Notify(kGatheringStarts);
        for (const std::string& folder : added) {
            // Locked per folder, not around the loop, which gives other threads a chance at the
            // connection between folders.
            std::lock_guard lock(m_connectionLock);
            // The call stands before "&& ok" so that one failed folder does not keep the rest from
            // being gathered.
            ok = GatherFileNames(folder, true) && ok;
        }
        Notify(kGatheringEnds);
    }
    MainLog()->Log("ZelDBCache - Watch folders list changed, scan complete.\n");
    Notify(kScanComplete);
    if (!added.empty() || !removed.empty())
        Notify(kWatchListChanged);
    return ok;
}

bool ZelDBCache::HandleFolderChange(size_t rootIndex) {
    MainLog()->Log("ZelDBCache - Detected file change.\n");
    TakeChanged();
    BeginStatus("Scanning changed folders");
    std::shared_ptr<FolderWatchInfo> root;
    {
        std::lock_guard lock(m_folderListLock);
        // The list may have been replaced since poll returned, so the slot's index is checked
        // again.
        if (rootIndex >= m_roots.size())
            return false;
        // A shared copy keeps the root alive through the wait below, even when the list is
        // replaced meanwhile.
        root = m_roots[rootIndex];
    }
    // Writers finish their files first; a stop request ends the wait.
    if (StopEvent().Wait(kChangeSettleMs))
        return false;
    std::vector<std::string> changed;
    root->CheckChanges(changed);
    bool ok = true;
    for (const std::string& folder : changed)
        ok = ScanFolder(folder) && ok;
    if (ReadStatus().counter > 0)
        Notify(kScanEnd);
    if (TakeChanged())
        Notify(kCallsChanged);
    return ok;
}

// Whether this instance may write the index. An index in a file is always its own; a server index
// needs the lease, which is asked for again even while held. The held and m_following values limit
// the log to one line per change of role.
bool ZelDBCache::KeepsIndex() {
    if (!m_location.IsServer())
        return true;
    const bool held = m_lease.IsHeld();
    if (m_lease.TryTake(m_location)) {
        if (!held)
            MainLog()->Log("ZelDBCache - This instance keeps the shared index.\n");
        m_following = false;
        return true;
    }
    if (!m_following)
        MainLog()->Log(
            "ZelDBCache - The shared index is kept by another indexer; following its changes.\n");
    m_following = true;
    return false;
}

// Lets a follower notice what the keeping instance wrote by comparing a short summary of the
// tables. Three calls with highest id 7 and two score cards with highest id 5 give "3/7/", the
// latest last_seen, then "/2/5".
void ZelDBCache::FollowChanges() {
    // Rows added, removed or marked up to date (bookmarks, comments, scores) change this.
    static const char* const kState =
        "SELECT count(*)||'/'||coalesce(max([call_id]),0)||'/'||coalesce(max([last_seen])::text,"
        "'')||'/'||(SELECT count(*)||'/'||coalesce(max([score_card_id]),0) FROM [score_cards]) "
        "FROM [calls]";
    std::string state;
    {
        std::lock_guard lock(m_connectionLock);
        if (!IsConnected())
            return;
        auto statement = sqlrun::NewStatement(GetConnection());
        if (!statement || !sqlrun::QueryText(*statement, kState, {}, 256, state))
            return;
    }
    // The first look only sets the state to compare with: without an earlier one there is no
    // change to report. A failed query returns before this and leaves the old state in place.
    const bool changed = !m_followedState.empty() && state != m_followedState;
    m_followedState = state;
    if (changed)
        Notify(kCallsChanged);
}

bool ZelDBCache::KeepsIndexQuietly() {
    // Asked at every poll and lease retry: the statements of the look are logged only along
    // with a word of something that happened (a takeover, a lost lease, an error).
    CQmLogger::Hold quiet(*MainLog());
    const bool keeps = KeepsIndex();
    if (!keeps)
        FollowChanges();
    if (quiet.HoldsOnlySql())
        quiet.Discard();
    return keeps;
}

// Looks at every folder below every root, whether or not a change was signalled. A follower
// returns true without scanning, as that is no failure.
bool ZelDBCache::PollFolders() {
    if (!KeepsIndexQuietly())
        return true;
    MainLog()->Log("ZelDBCache - Watch folders list polling.\n");
    m_problems.DropPass();
    const auto started = std::chrono::steady_clock::now();
    // Every watched folder is looked at every few seconds: the statements of a look that changes
    // nothing and fails nowhere are kept out of the log, which they would fill in minutes.
    {
        CQmLogger::Hold quiet(*MainLog());
        if (RecreateScannerTable())
            quiet.Discard();
    }
    TakeChanged();
    // Counted from 0 at each poll: the count says what this poll found, not all polls so far.
    BeginStatus("Scanning watch folders");
    std::vector<std::shared_ptr<FolderWatchInfo>> roots;
    {
        std::lock_guard lock(m_folderListLock);
        // Copied so that the long walk runs without the lock and SetWatchFolders need not wait for
        // it.
        roots = m_roots;
    }
    bool ok = true;
    for (const auto& root : roots) {
        // A folder that is not there is listed, and logged when first seen, not walked every
        // poll to log the same again.
        if (NoteMissingRoot(root->Path())) {
            ok = false;
            continue;
        }
        std::vector<std::string> folders;
        root->CollectFolders(folders);
        // Done before the scan, not after, so that changes made while the folders are scanned are
        // not reset along with the older ones.
        root->ResetChanges();
        for (const std::string& folder : folders) {
            // Run directly by a caller, a poll always completes.
            if (StopRequested()) {
                // A pass cut short has not seen every folder, so its findings must not stand as a
                // full list of problems.
                m_problems.DropPass();
                return false;
            }
            const ScanCounts before = GetScanCounts();
            std::vector<std::string> problemLines;
            bool scanned;
            {
                CQmLogger::Hold quiet(*MainLog());
                // Points at a local list, so it must be null again before the list goes out of
                // scope.
                m_problemLines = &problemLines;
                scanned = ScanOneFolder(folder);
                m_problemLines = nullptr;
                const ScanCounts after = GetScanCounts();
                // A recording that cannot be read is read again at every poll: it changes
                // nothing, and only its first sight is news (told below).
                if (scanned && after.indexed == before.indexed && after.updated == before.updated &&
                    after.removed == before.removed)
                    quiet.Discard();
            }
            // Written after the hold has ended, so discarding the scan's statements does not
            // discard these. The "%s" keeps a percent sign in a line from being read as a format.
            for (const std::string& line : problemLines)
                MainLog()->Log("%s", line.c_str());
            ok = scanned && ok;
        }
    }
    EndProblemsPass(m_problems.EndFullPass());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    MainLog()->Log("ZelDBCache - Watch folders polling complete, duration: %lld s.\n",
                   static_cast<long long>(seconds));
    if (ReadStatus().counter > 0)
        Notify(kScanEnd);
    if (TakeChanged())
        Notify(kCallsChanged);
    return ok;
}
