/*
 * Formats a printf-style message, adds it to an open recording's own log with the acting user's
 * name in front, repeats it in the security and main logs, and then calls a process-wide callback
 * with the recording's path. That callback and the replaceable clock behind the timestamps share
 * one mutex. A recording that is not open is turned away before the message is formatted.
 */
#include "recording/ZelFileLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "recording/ZelFile.h"

namespace {

std::mutex g_lock;
FileLogChangedCallback g_onChanged;
FileLogClock g_clock;

// The one place the acting user's name is taken from.
std::string ActingUserName() {
    return GetLoggedInUserName();
}

std::string FormatV(const char* format, va_list args) {
    char* text = nullptr;
    va_list copy;
    // vasprintf uses up the list it is given, so it works on a copy and the caller's args stays
    // valid for its va_end.
    va_copy(copy, args);
    const int length = vasprintf(&text, format, copy);
    va_end(copy);
    // The text pointer is undefined after a failure, so it is neither read nor freed; the entry
    // then carries an empty message.
    if (length < 0)
        return {};
    std::string result(text, static_cast<size_t>(length));
    std::free(text);
    return result;
}

void NotifyChanged(const std::string& path) {
    // The callback is copied under the lock and called after its release, so it may itself call
    // SetFileLogChangedCallback without deadlocking.
    FileLogChangedCallback callback;
    {
        std::lock_guard lock(g_lock);
        callback = g_onChanged;
    }
    if (callback)
        callback(path);
}

}  // namespace

void SetFileLogChangedCallback(FileLogChangedCallback callback) {
    std::lock_guard lock(g_lock);
    g_onChanged = std::move(callback);
}

void SetFileLogClock(FileLogClock clock) {
    std::lock_guard lock(g_lock);
    g_clock = std::move(clock);
}

std::string FileLogTimestamp() {
    std::chrono::system_clock::time_point now;
    {
        std::lock_guard lock(g_lock);
        // The clock runs with g_lock held, and std::mutex is not recursive: a replacement clock
        // must not call FileLogTimestamp or either setter.
        now = g_clock ? g_clock() : std::chrono::system_clock::now();
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool LogToFile(ZelFile& file, const char* format, ...) {
    if (!file.IsOpen()) {
        MainLog()->Log("Zel File - *** ERROR *** Can't open file for logging.\n");
        return false;
    }
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    const std::string user = ActingUserName();
    const std::string path = file.GetPath();
    // A log that cannot be appended to is not reported further here: the entry is an audit aid,
    // and the operation it records has already happened.
    const bool added = file.AddLogEntry("User '%s': %s", user.c_str(), text.c_str());
    LogSecurity("Zel File - %s, user: '%s', file: '%s'\n", text.c_str(), user.c_str(),
                path.c_str());
    MainLog()->Log("Zel File - Logged: '%s', to file: '%s', status: %d.\n", text.c_str(),
                   path.c_str(), 0);
    NotifyChanged(path);
    return added;
}
