#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/Singleton.h"

// Synchronous text log: every entry is appended to the file in one write before Log returns, so
// the log survives a crash and can be read while the program runs. The file stays open between
// entries, opened for appending so that other processes may write the same file. A file that
// grows past the size limit is moved to "<name>-old.txt" and a new one is begun; a file that
// another writer moved away is left for the file now at the path.
class CQmLogger {
public:
    using LineCallback = std::function<void(const std::string&)>;

    static constexpr uint32_t kDefaultSizeLimit = 0x1400000;  // 20 MiB

    CQmLogger();
    virtual ~CQmLogger();

    CQmLogger(const CQmLogger&) = delete;
    CQmLogger& operator=(const CQmLogger&) = delete;

    void SetName(const std::string& name);
    void SetFolder(const std::string& folder);

    // printf-style; messages end with "\n" by convention, the logger adds none.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogV(const char* format, va_list args);

    void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }

    // Receives each formatted message (without the timestamp) after it is written.
    void SetLineCallback(LineCallback callback);

    void SetSizeLimit(uint32_t bytes);

    std::string GetCurrentPath() const;
    std::string GetOldPath() const;

private:
    void RecomputePaths();
    // The file to append to, opened again when the path no longer names the one held open.
    // False when it cannot be opened.
    bool OpenCurrent();
    void CloseFile();
    bool PathNamesOpenFile() const;

    mutable std::recursive_mutex m_lock;
    std::string m_folder;
    std::string m_name = "Log";
    std::atomic<bool> m_enabled{true};
    std::string m_currentPath;
    std::string m_oldPath;
    uint32_t m_sizeLimit = kDefaultSizeLimit;
    LineCallback m_callback;
    int m_fd = -1;
    // When the path was last compared with the open file.
    std::chrono::steady_clock::time_point m_checked;
};

// The main log ("SNX_Debug" once the application has named it).
inline std::shared_ptr<CQmLogger> MainLog() {
    return Singleton<CQmLogger>::Instance();
}
