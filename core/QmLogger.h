#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Singleton.h"

// Synchronous text log: every entry is appended to the file in one write before Log returns, so
// the log survives a crash and can be read while the program runs. The file stays open between
// entries, opened for appending so that other processes may write the same file. A file that
// grows past the size limit is moved to "<name>-old.txt" and a new one is begun; the older ones
// move on to "<name>-old.2.txt", "<name>-old.3.txt", ... up to the number of old files kept, and
// the oldest goes. A file that another writer moved away is left for the file now at the path.
class CQmLogger {
public:
    using LineCallback = std::function<void(const std::string&)>;

    static constexpr uint32_t kDefaultSizeLimit = 0x1400000;  // 20 MiB
    static constexpr unsigned kDefaultOldFiles = 5;
    static constexpr unsigned kMaxOldFiles = 99;

    // Holds back what this thread logs to the logger while it lives, for work whose lines are
    // worth keeping only when it turns out to matter: Release writes them, in order and with the
    // times they were logged at, Discard drops them. Ending without either releases. A hold that
    // grows past its limit writes what it has and lets the rest through. Holds end in the order
    // opposite to their start.
    class Hold {
    public:
        static constexpr size_t kLimitBytes = 4 << 20;

        explicit Hold(CQmLogger& logger);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        void Release();
        void Discard();
        // Whether everything held is SQL lines (IsSqlLogLine): routine statements, no word of
        // what happened.
        bool HoldsOnlySql() const { return m_onlySql; }

    private:
        friend class CQmLogger;
        void End(bool write);

        CQmLogger& m_logger;
        Hold* m_outer;
        bool m_holding = true;
        bool m_ended = false;
        bool m_onlySql = true;
        size_t m_bytes = 0;
        std::vector<std::pair<std::string, std::string>> m_entries;  // entry, message
    };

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
    // How many old files are kept, 1 to kMaxOldFiles.
    void SetOldFiles(unsigned count);

    std::string GetCurrentPath() const;
    // The newest old file; generation 2 and up the older ones.
    std::string GetOldPath(unsigned generation = 1) const;

private:
    void RecomputePaths();
    // Appends one timestamped entry and hands its message to the callback.
    void WriteEntry(const std::string& entry, const std::string& message);
    // Each old file one generation on, the oldest and any beyond the count removed.
    void ShiftOldFiles();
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
    unsigned m_oldFiles = kDefaultOldFiles;
    LineCallback m_callback;
    int m_fd = -1;
    // When the path was last compared with the open file.
    std::chrono::steady_clock::time_point m_checked;
};

// Whether a line of the log is one the database layer writes for every statement it runs: the
// statement itself ("SQL - Execute", "SQL - Prepare", "SQL - Values") or a record of the driver's
// answer to it ("ODBC: driver message"). The line may begin with its entry's timestamp.
bool IsSqlLogLine(std::string_view line);

// The main log ("SNX_Debug" once the application has named it).
inline std::shared_ptr<CQmLogger> MainLog() {
    return Singleton<CQmLogger>::Instance();
}
