#include "core/QmLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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

std::string CQmLogger::GetOldPath() const {
    std::lock_guard lock(m_lock);
    return m_oldPath;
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
    const std::string message = LogEntryEscape(FormatV(format, args));

    std::lock_guard lock(m_lock);
    if (!OpenCurrent())
        return;  // nowhere to report it: the entry is lost
    // One write: entries of several writers of the file never interleave.
    std::string entry = FormatLogTimestamp();
    entry += message;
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
            std::error_code ignored;
            std::filesystem::remove(m_oldPath, ignored);
            std::filesystem::rename(m_currentPath, m_oldPath, ignored);
        }
        CloseFile();
    }
    if (m_callback)
        m_callback(message);
}
