/*
 * Carries log lines from the writing threads to the output pane through two queues, and writes
 * security lines to their own log as well. Lines are queued only while a callback is attached. The
 * pane lock spans the test, the push and the callback, so once DetachPane returns no other thread
 * is still inside a callback. Where both locks are needed, m_appLock is taken before m_paneLock.
 */
#include "core/AppLogs.h"

#include <cstdarg>
#include <cstdio>

#include "core/LogEscape.h"
#include "core/LogTime.h"

CQmAppLogs& CQmAppLogs::Get() {
    static CQmAppLogs instance;
    return instance;
}

CQmAppLogs::CQmAppLogs() {
    m_securityLogger.SetName("SNX_Sec");
}

void CQmAppLogs::AttachPane(Notify postLogLines, Notify postSecurityLines) {
    std::lock_guard lock(m_paneLock);
    m_postLog = std::move(postLogLines);
    m_postSecurity = std::move(postSecurityLines);
}

void CQmAppLogs::DetachPane() {
    std::lock_guard lock(m_paneLock);
    m_postLog = nullptr;
    m_postSecurity = nullptr;
}

bool CQmAppLogs::HasPane() const {
    std::lock_guard lock(m_paneLock);
    return static_cast<bool>(m_postLog);
}

void CQmAppLogs::OnMainLogLine(const std::string& message) {
    std::lock_guard lock(m_paneLock);
    if (!m_postLog)
        return;  // before the pane exists the line is only in the file
    m_logQueue.Push(FormatLogTimestamp() + message);
    // Wakes the pane when the queue holds 1, 257, 513 and so on lines after the push, so a burst
    // doesn't post once per line.
    if (m_logQueue.size() % kLogPostModulo == 1)
        m_postLog();
}

void CQmAppLogs::LogSecurity(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogSecurityV(format, args);
    va_end(args);
}

void CQmAppLogs::LogSecurityV(const char* format, va_list args) {
    std::lock_guard appLock(m_appLock);
    // A va_list can be walked only once: vasprintf uses up this copy, and the original stays fresh
    // for the logger below.
    va_list forPane;
    va_copy(forPane, args);
    {
        std::lock_guard paneLock(m_paneLock);
        if (m_postSecurity) {
            char* text = nullptr;
            if (vasprintf(&text, format, forPane) >= 0) {
                m_securityQueue.Push(FormatLogTimestamp() + LogEntryEscape(text));
                std::free(text);
                if (m_securityQueue.size() % kSecurityPostModulo == 1)
                    m_postSecurity();
            }
        }
    }
    va_end(forPane);
    m_securityLogger.LogV(format, args);
}

void LogSecurity(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CQmAppLogs::Get().LogSecurityV(format, args);
    va_end(args);
}
