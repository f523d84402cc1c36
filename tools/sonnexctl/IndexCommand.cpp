// Runs the program's own index service without its windows: one full scan, or, with --watch,
// the service thread until the process is interrupted.

#include "IndexCommand.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "core/AppFolders.h"
#include "core/LogEscape.h"
#include "core/QmEvent.h"
#include "core/QmLogger.h"
#include "crypto/ZelKeyStore.h"
#include "index/CallsTables.h"
#include "index/ZelDBCache.h"
#include "settings/DialingPlan.h"
#include "settings/EncryptionKeys.h"
#include "settings/XMLGlobal.h"
#include "tools/common/GlobalSettings.h"
#include "tools/common/PassPhrases.h"
#include "tools/sonnexctl/DatabaseOptions.h"

namespace {

struct IndexOptions {
    std::vector<std::string> folders;
    std::vector<std::string> passes;
    bool watch = false;
    bool rebuild = false;
    DatabaseOptions database;
};

bool ParseIndex(const std::vector<std::string>& args, IndexOptions& o, std::string& message) {
    // The branch for the database options is empty because TakeDatabaseOption has already stored
    // the value while its condition was tested. A --folder without a value reaches the last branch
    // and is refused.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--folder" && hasValue) {
            o.folders.push_back(args[++i]);
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--rebuild") {
            o.rebuild = true;
        } else if (TakeDatabaseOption(args, i, o.database)) {
        } else if (const PassOption pass = TakePassOption(args, i, o.passes);
                   pass != PassOption::kNone) {
            if (pass == PassOption::kUnreadableFile) {
                message = kUnreadablePassFile;
                return false;
            }
        } else {
            message = "unexpected argument '" + a + "'";
            return false;
        }
    }
    return true;
}

// The program's settings: its decryption pass phrases, its dialing plan, its polling options,
// its folders.
bool LoadSettings(XMLGlobal& global, std::string& message) {
    // The load comes first, since the pass phrases and the dialing rules are both taken from what
    // it puts into global.
    if (!LoadProgramGlobalSettings(global, message))
        return false;
    InstallKeysFromGlobalSettings(global);
    dialing_plan::BuildDialingPlanRules(global);
    return true;
}

// Progress on stderr: rewritten in place on a terminal, a line a second otherwise.
class ProgressLine {
public:
    ProgressLine() : m_terminal(isatty(STDERR_FILENO) != 0) {}

    void Show(const ZelDBCache::Status& status) {
        const auto now = std::chrono::steady_clock::now();
        // Updates that come too soon are dropped, not kept for later: with updates at 0, 0.4 and
        // 1.1 seconds, the second is never printed. A terminal gets each one, as it rewrites the
        // same line.
        if (!m_terminal && now - m_last < std::chrono::seconds(1))
            return;
        m_last = now;
        std::string text = status.text;
        // Keeps the end of a long text. Of 150 characters the last 97 remain behind "...", which
        // makes 100 again.
        if (text.size() > 100)
            text = "..." + text.substr(text.size() - 97);
        // A negative total means there is no total to show, and the text then stands without the
        // counter.
        if (status.total >= 0)
            std::fprintf(stderr, "%s%u/%lld %s%s", m_terminal ? "\r\x1b[K" : "", status.counter,
                         static_cast<long long>(status.total), text.c_str(),
                         m_terminal ? "" : "\n");
        else
            std::fprintf(stderr, "%s%s%s", m_terminal ? "\r\x1b[K" : "", text.c_str(),
                         m_terminal ? "" : "\n");
    }
    // Clears the line rewritten in place so that the next message starts on an empty one. Other
    // output needs nothing, because its lines already end with a newline.
    void End() {
        if (m_terminal)
            std::fputs("\r\x1b[K", stderr);
    }

private:
    bool m_terminal;
    std::chrono::steady_clock::time_point m_last{};
};

// Runs a query that gives one value and returns it as text, or "?" when the query fails or yields
// nothing, so that a summary can still be printed.
std::string CountOf(ZelDBCache& cache, const char* sql) {
    // Held for the whole query, as the connection is shared with the cache. It is declared before
    // the statement and therefore released after the statement is gone.
    auto lock = cache.UseConnection();
    auto statement = ODBCClient::AllocStatement(cache.GetConnection());
    std::string text;
    if (ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)) &&
        ODBCClient::Succeeded(SQLFetch(statement->Handle())))
        ODBCClient::GetText(*statement, 32, text);
    return text.empty() ? "?" : text;
}

}  // namespace

// Sets up signals, settings and callbacks, starts the service, waits, then stops it and reports.
// Returns 2 for a wrong command line or no folder, 1 for a run that failed or did not complete,
// and 0 for success.
int RunIndexCommand(const std::vector<std::string>& args) {
    IndexOptions options;
    std::string message;
    if (!ParseIndex(args, options, message)) {
        std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
        return 2;
    }
    // While the service runs, only this thread takes the stop signals (sigtimedwait below).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the signal mask of the thread that creates them, so this has to precede
    // cache.Start(). A Ctrl+C that arrives before the wait below stays pending and is seen there.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The service's own log lines go beside the program's.
    MainLog()->SetFolder(GetLogFolder());
    MainLog()->SetName("SNX_Index");

    XMLGlobal global;
    if (!LoadSettings(global, message)) {
        std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
        return 1;
    }
    if (!options.passes.empty()) {
        // The phrases from the settings were installed by LoadSettings. They are read back and
        // extended, because setting the command line's list alone would drop them.
        std::vector<std::string> passes = ZelKeyStore::Get().GetDecryptionPassPhrases();
        passes.insert(passes.end(), options.passes.begin(), options.passes.end());
        ZelKeyStore::Get().SetDecryptionPassPhrases(passes);
    }
    // Folders given with --folder replace the configured ones for this run; they are not added to
    // them.
    if (options.folders.empty())
        options.folders = global.GetList("Cache.Folders", "Folder");
    if (options.folders.empty()) {
        std::fprintf(stderr, "sonnexctl: no folder to index: give --folder DIR\n");
        return 2;
    }

    // The first error the service logs is the reason a failed run gives.
    std::mutex reasonLock;
    std::string reason;
    MainLog()->SetLineCallback([&](const std::string& line) {
        const bool driver = line.find("driver message") != std::string::npos;
        if (!driver && line.find("*** ERROR ***") == std::string::npos)
            return;
        // The service may log from its own threads, so reason is written under a lock.
        std::lock_guard lock(reasonLock);
        // The first error stays, except that the first driver message replaces an error that is
        // not one. After an error A, a driver message B and an error C, the reason is B. Newlines
        // at the end are cut off, since the reason is printed inside a sentence.
        if (reason.empty() || (driver && reason.find("driver message") == std::string::npos))
            reason = line.substr(0, line.find_last_not_of('\n') + 1);
    });

    ZelDBCache cache;
    ProgressLine progress;
    std::atomic<bool> failed{false};
    std::atomic<bool> scanned{false};
    // Set when the wait below should look again: the scan is over or the service failed.
    QmEvent settled(QmEvent::Mode::AutoReset, false);
    // Called by the service to report its state. It only prints or sets a flag; stopping is left
    // to the waiting loop below.
    cache.SetNotifier([&](int code) {
        if (code == ZelDBCache::kProgress)
            progress.Show(cache.ReadStatus());
        if (code == ZelDBCache::kServiceFailed) {
            // The flag is set before the event, so a loop woken by the event finds it already
            // true.
            failed = true;
            settled.Set();
        }
        if (code == ZelDBCache::kScanComplete) {
            scanned = true;
            settled.Set();
        }
        if (options.watch && code == ZelDBCache::kCallsChanged) {
            progress.End();
            std::fprintf(stderr, "sonnexctl: calls changed\n");
        }
    });
    // A negative delay is raised to 0 before the cast. Without that, -5 would turn into 4294967291
    // as an unsigned 32-bit number.
    const ZelDBCache::Options polling{
        global.GetBool("Cache.PollingScan", true),
        static_cast<uint32_t>(std::max(0, global.GetInt("Cache.PollingDelay", 30)))};
    // Captures the options by value, so the reader does not depend on this function's local
    // variable.
    cache.SetOptionsReader([polling] { return polling; });

    // The program's database setting, with what the command line gives over it.
    DatabaseLocation location = global.ReadDatabaseLocation();
    if (!ApplyDatabaseOptions(options.database, location, message)) {
        std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
        return 1;
    }
    // Names the database in messages only; the connection itself is made from location.
    const std::string database = location.IsServer() ? location.Describe() : cache.GetDefaultPath();
    try {
        // A plain false is turned into an exception so that both kinds of failure are reported by
        // the one handler below.
        if (!cache.Connect(location))
            throw std::runtime_error("could not connect to database");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sonnexctl: %s: %s\n", database.c_str(), error.what());
        return 1;
    }
    // The folders are set before the service starts and before a scan is requested, so that the
    // scan has them.
    cache.SetWatchFolders(options.folders);

    const auto started = std::chrono::steady_clock::now();
    cache.Start();
    // A rebuild empties the index, then scans.
    if (options.rebuild)
        cache.RequestRescan();
    else
        cache.RequestScan();
    if (options.watch)
        std::fprintf(stderr, "sonnexctl: watching %zu folder(s); Ctrl+C ends\n",
                     options.folders.size());
    // Until the scan is complete (or, when watching, for ever) or a stop signal comes.
    // Woken by either at once: a scan that ends is not kept waiting for a clock.
    bool interrupted = false;
    // Used only to wake poll; the signal itself is taken by sigtimedwait. A signalfd needs its
    // signals blocked, which was done at the start. If it cannot be made, the descriptor is -1, an
    // entry that poll ignores.
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    // Without --watch the end of the scan ends the loop; with it, only a failure, a stop signal or
    // a poll error does. If the scan ends between this test and poll, the event is still set and
    // poll returns at once.
    while (!failed && (options.watch || !scanned)) {
        pollfd waits[] = {{signals, POLLIN, 0}, {settled.Fd(), POLLIN, 0}};
        // Without a signal descriptor the stop signals are still seen, once a second.
        const int ready = poll(waits, 2, signals >= 0 ? -1 : 1000);
        // A poll interrupted by a signal goes on to the check below. Any other error ends the
        // wait, since repeating it could spin, and the result is then judged from the counts.
        if (ready < 0 && errno != EINTR)
            break;
        // Takes the event back. When watching, the loop goes on after the scan, and an event left
        // set would make each following poll return at once.
        if (ready > 0 && (waits[1].revents & POLLIN))
            settled.TryTake();
        const timespec none{0, 0};
        // A zero timeout only asks whether a stop signal is pending and removes it if so. It is
        // asked after each wake, which also covers the one-second polling without a signal
        // descriptor.
        if (sigtimedwait(&stopSignals, nullptr, &none) > 0) {
            interrupted = true;
            break;
        }
    }
    if (signals >= 0)
        close(signals);
    progress.End();
    if (interrupted)
        std::fprintf(stderr, "sonnexctl: stopping\n");
    // The notifier refers to local variables that are declared after cache and so destroyed before
    // it. The service is therefore stopped here and not left to the end of the function.
    cache.RequestStop();
    cache.Stop();
    // Detached before reason is read below without its lock.
    MainLog()->SetLineCallback(nullptr);
    const ZelDBCache::ScanCounts counts = cache.GetScanCounts();
    // Ctrl+C is the normal end of --watch but a failure for a single scan. Even when watching, the
    // scan must have completed: an interrupt during the first scan gives status 1.
    const bool ok =
        !failed && counts.complete && !cache.RebuildFailed() && (options.watch || !interrupted);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!ok) {
        // The most specific cause wins: the interrupt, then the cache's fatal error, then an index
        // kept by another indexer, then the logged reason, and last a pointer to the log.
        std::string why = interrupted ? "interrupted" : cache.GetFatalError();
        if (why.empty() && cache.Following())
            why = "the shared index is kept by another indexer";
        if (why.empty())
            why = reason.empty() ? "see the log" : reason;
        std::fprintf(stderr, "sonnexctl: the scan did not complete: %s (log: %s)\n",
                     LogEscape(why).c_str(), MainLog()->GetCurrentPath().c_str());
    }
    // Printed for a failed run too, so that it shows what the index holds by then.
    std::fprintf(stderr, "sonnexctl: %s: %s; %s calls in %s folders (%.1f s)\n", database.c_str(),
                 counts.Summary().c_str(), CountOf(cache, "SELECT count(*) FROM [calls]").c_str(),
                 CountOf(cache, "SELECT count(*) FROM [folders]").c_str(), seconds);
    return ok ? 0 : 1;
}
