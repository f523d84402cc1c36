#include "core/QmLogger.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

CQmLogger::CQmLogger() : m_folder(GetLogFolder()) {
    RecomputePaths();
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
    // Logs name callers and files: readable by their owner alone.
    const int fd = ::open(m_currentPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "a");
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return;  // nowhere to report it: the entry is lost
    }
    const std::string stamp = FormatLogTimestamp();
    std::fwrite(stamp.data(), 1, stamp.size(), file);
    std::fwrite(message.data(), 1, message.size(), file);
    const long position = std::ftell(file);
    std::fclose(file);

    if (position > 0 && static_cast<unsigned long>(position) > m_sizeLimit) {
        std::error_code ignored;
        std::filesystem::remove(m_oldPath, ignored);
        std::filesystem::rename(m_currentPath, m_oldPath, ignored);
    }
    if (m_callback)
        m_callback(message);
}
