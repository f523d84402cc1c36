#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "core/QmLogger.h"
#include "core/QmWaitableQueue.h"

// The application's two logs as the output pane sees them: the security (audit) logger, and the
// queues that carry finished lines of both logs to the pane's "Log" and "Security" tabs. Any
// thread may write; the pane drains the queues on the user-interface thread when it is told to.
class CQmAppLogs {
public:
    using LineQueue = CQmWaitableQueue<std::string>;
    using Notify = std::function<void()>;

    // Post one wake-up per burst: when a push leaves this many lines modulo the divisor at 1.
    static constexpr uint32_t kLogPostModulo = 256;
    static constexpr uint32_t kSecurityPostModulo = 64;

    static CQmAppLogs& Get();

    CQmLogger& SecurityLogger() { return m_securityLogger; }

    // Timestamped copy to the "Security" tab (when the pane exists), then the security log.
    void LogSecurity(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogSecurityV(const char* format, va_list args);

    // The main log's line callback: queue the line for the "Log" tab while the pane exists.
    void OnMainLogLine(const std::string& message);

    // Set by the output pane when it is created, cleared when it goes; the callbacks post the
    // pane's wake-up to the user-interface thread.
    void AttachPane(Notify postLogLines, Notify postSecurityLines);
    void DetachPane();
    bool HasPane() const;

    LineQueue& LogQueue() { return m_logQueue; }
    LineQueue& SecurityQueue() { return m_securityQueue; }

private:
    CQmAppLogs();

    std::recursive_mutex m_appLock;           // writes to the security logger and its queue
    mutable std::recursive_mutex m_paneLock;  // the pane link
    CQmLogger m_securityLogger;
    LineQueue m_logQueue;
    LineQueue m_securityQueue;
    Notify m_postLog;
    Notify m_postSecurity;
};

// Shorthand for the audit log.
void LogSecurity(const char* format, ...) __attribute__((format(printf, 1, 2)));
