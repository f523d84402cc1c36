#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/Singleton.h"

// Synchronous text log: every entry opens the file, appends one timestamped message and closes
// it again, so the log survives a crash and can be read while the program runs. A file that
// grows past the size limit is moved to "<name>-old.txt" and a new one is begun.
class CQmLogger {
public:
    using LineCallback = std::function<void(const std::string&)>;

    static constexpr uint32_t kDefaultSizeLimit = 0x1400000;  // 20 MiB

    CQmLogger();
    virtual ~CQmLogger() = default;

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

    mutable std::recursive_mutex m_lock;
    std::string m_folder;
    std::string m_name = "Log";
    std::atomic<bool> m_enabled{true};
    std::string m_currentPath;
    std::string m_oldPath;
    uint32_t m_sizeLimit = kDefaultSizeLimit;
    LineCallback m_callback;
};

// The main log ("SNX_Debug" once the application has named it).
inline std::shared_ptr<CQmLogger> MainLog() {
    return Singleton<CQmLogger>::Instance();
}
