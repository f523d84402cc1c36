#include "core/QmLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/AppFolders.h"
#include "core/LogEscape.h"
#include "core/LogTime.h"

namespace {

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// How long an open file is trusted to be the one the path names, when nothing says otherwise.
constexpr std::chrono::seconds kRecheckInterval{1};

// The innermost hold of this thread, whatever its logger.
thread_local CQmLogger::Hold* t_hold = nullptr;

// An entry's timestamp, '0' standing for any digit.
constexpr std::string_view kStampForm = "0000/00/00 00:00:00.000 : ";

bool StartsWithStamp(std::string_view line) {
    if (line.size() < kStampForm.size())
        return false;
    for (size_t i = 0; i < kStampForm.size(); ++i) {
        const bool matches =
            kStampForm[i] == '0' ? line[i] >= '0' && line[i] <= '9' : line[i] == kStampForm[i];
        if (!matches)
            return false;
    }
    return true;
}

}  // namespace

bool IsSqlLogLine(std::string_view line) {
    if (StartsWithStamp(line))
        line.remove_prefix(kStampForm.size());
    return line.substr(0, 6) == "SQL - " || line.substr(0, 21) == "ODBC: driver message ";
}

CQmLogger::Hold::Hold(CQmLogger& logger) : m_logger(logger), m_outer(t_hold) {
    t_hold = this;
}

CQmLogger::Hold::~Hold() {
    End(true);
}

void CQmLogger::Hold::Release() {
    End(true);
}

void CQmLogger::Hold::Discard() {
    End(false);
}

void CQmLogger::Hold::End(bool write) {
    if (m_ended)
        return;
    m_ended = true;
    m_holding = false;
    if (t_hold == this)
        t_hold = m_outer;
    std::vector<std::pair<std::string, std::string>> entries;
    entries.swap(m_entries);
    if (!write)
        return;
    // Into an outer hold of the same logger, if there is one.
    for (auto& [entry, message] : entries)
        m_logger.WriteEntry(entry, message);
}

CQmLogger::CQmLogger() : m_folder(GetLogFolder()) {
    RecomputePaths();
}

CQmLogger::~CQmLogger() {
    CloseFile();
}

void CQmLogger::SetName(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_name = name;
    RecomputePaths();
}

void CQmLogger::SetFolder(const std::string& folder) {
    std::lock_guard lock(m_lock);
    m_folder = folder;
    RecomputePaths();
}

void CQmLogger::SetLineCallback(LineCallback callback) {
    std::lock_guard lock(m_lock);
    m_callback = std::move(callback);
}

void CQmLogger::SetSizeLimit(uint32_t bytes) {
    std::lock_guard lock(m_lock);
    m_sizeLimit = bytes;
}

std::string CQmLogger::GetCurrentPath() const {
    std::lock_guard lock(m_lock);
    return m_currentPath;
}

void CQmLogger::SetOldFiles(unsigned count) {
    std::lock_guard lock(m_lock);
    m_oldFiles = std::clamp(count, 1u, kMaxOldFiles);
}

std::string CQmLogger::GetOldPath(unsigned generation) const {
    std::lock_guard lock(m_lock);
    if (generation <= 1)
        return m_oldPath;
    return m_folder + "/" + m_name + "-old." + std::to_string(generation) + ".txt";
}

void CQmLogger::RecomputePaths() {
    m_currentPath = m_folder + "/" + m_name + ".txt";
    m_oldPath = m_folder + "/" + m_name + "-old.txt";
    CloseFile();
}

void CQmLogger::CloseFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CQmLogger::PathNamesOpenFile() const {
    struct stat named {
    }, held{};
    return ::stat(m_currentPath.c_str(), &named) == 0 && ::fstat(m_fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool CQmLogger::OpenCurrent() {
    const auto now = std::chrono::steady_clock::now();
    if (m_fd >= 0) {
        bool moved = false;
        if (now - m_checked >= kRecheckInterval) {
            // Removed or renamed by someone else.
            m_checked = now;
            moved = !PathNamesOpenFile();
        } else {
            // A file past the limit that this logger did not move: another writer crossed the
            // limit and has moved it, or is about to.
            struct stat held {};
            if (::fstat(m_fd, &held) == 0 && static_cast<uint64_t>(held.st_size) > m_sizeLimit)
                moved = !PathNamesOpenFile();
        }
        if (!moved)
            return true;
        CloseFile();
    }
    // Logs name callers and files: readable by their owner alone.
    m_fd = ::open(m_currentPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    m_checked = now;
    return m_fd >= 0;
}

void CQmLogger::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void CQmLogger::LogV(const char* format, va_list args) {
    if (!IsEnabled())
        return;
    // Formatted once: the file and the callback receive the same text.
    // Outside text in an entry (file names, caller ids) can neither end it nor forge another.
    std::string message = LogEntryEscape(FormatV(format, args));
    std::string entry = FormatLogTimestamp();
    entry += message;
    WriteEntry(entry, message);
}

void CQmLogger::WriteEntry(const std::string& entry, const std::string& message) {
    for (Hold* hold = t_hold; hold; hold = hold->m_outer) {
        if (&hold->m_logger != this || !hold->m_holding)
            continue;
        hold->m_bytes += entry.size();
        hold->m_onlySql = hold->m_onlySql && IsSqlLogLine(message);
        hold->m_entries.emplace_back(entry, message);
        if (hold->m_bytes > Hold::kLimitBytes) {
            // Too much to keep back: written now, and the rest as it comes.
            std::vector<std::pair<std::string, std::string>> entries;
            entries.swap(hold->m_entries);
            hold->m_holding = false;
            hold->m_onlySql = false;
            for (auto& [held, heldMessage] : entries)
                WriteEntry(held, heldMessage);
        }
        return;
    }

    std::lock_guard lock(m_lock);
    if (!OpenCurrent())
        return;  // nowhere to report it: the entry is lost
    // One write: entries of several writers of the file never interleave.
    for (size_t done = 0; done < entry.size();) {
        const ssize_t n = ::write(m_fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);

    if (position > 0 && static_cast<uint64_t>(position) > m_sizeLimit) {
        // Moved only while the path still names this file: a file another writer has moved
        // already is that writer's "-old" file, and must not replace it.
        if (PathNamesOpenFile()) {
            ShiftOldFiles();
            std::error_code ignored;
            std::filesystem::rename(m_currentPath, m_oldPath, ignored);
        }
        CloseFile();
    }
    if (m_callback)
        m_callback(message);
}

void CQmLogger::ShiftOldFiles() {
    std::error_code ignored;
    // Left from a larger count: they would never move on again.
    for (unsigned generation = m_oldFiles + 1; generation <= kMaxOldFiles; ++generation) {
        const std::string path = GetOldPath(generation);
        if (!std::filesystem::exists(path, ignored))
            break;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::remove(GetOldPath(m_oldFiles), ignored);
    for (unsigned generation = m_oldFiles; generation > 1; --generation)
        std::filesystem::rename(GetOldPath(generation - 1), GetOldPath(generation), ignored);
}
