/*
 * Writes files by exclusive creation, so an existing file is never opened by mistake. Replace
 * fills a temporary file and renames it into place, while CreateUnique claims a free name and
 * leaves an empty file under it. Both go through CreateNew and read errno straight after it to
 * tell a taken name from a real failure.
 */
#include "audio/ExportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "core/DurableFiles.h"

namespace export_file {

namespace {

constexpr int kMaxTries = 1000;

// Opens a file that did not exist, readable and writable as the user's umask allows.
int CreateNew(const std::string& path) {
    // A signal can interrupt open, which is then tried again; other errors reach the caller
    // through errno.
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// Hidden, beside the target, and short enough whatever the target's name.
std::string TemporaryName(const std::string& path, int attempt) {
    // The counter separates calls within this process, and the process id separates processes.
    static std::atomic<unsigned> serial{0};
    const auto slash = path.find_last_of('/');
    // The target's own folder, because rename cannot move a file between file systems.
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The longest name has 54 characters: 15 before the process id, 11, 10 and 11 for the numbers,
    // two dashes and 5 for the ending.
    char name[64];
    std::snprintf(name, sizeof name, ".sonnex-export-%d-%u-%d.part", static_cast<int>(::getpid()),
                  serial.fetch_add(1), attempt);
    return folder + name;
}

}  // namespace

bool Replace(const std::string& path, std::string_view head, std::string_view body) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kMaxTries && fd < 0; ++attempt) {
        temporary = TemporaryName(path, attempt);
        fd = CreateNew(temporary);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = durable::WriteAll(fd, head) && durable::WriteAll(fd, body);
    // Done even after a failed write, and checked, since close can report a late write error.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string CreateUnique(const std::string& folder, const std::string& name) {
    const auto dot = name.find_last_of('.');
    // "call.zel" splits into "call" and ".zel" and becomes "call (1).zel"; ".notes" counts as all
    // base and becomes ".notes (1)".
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = base.size() == name.size() ? std::string() : name.substr(dot);
    for (int number = 0; number < kMaxTries; ++number) {
        const std::string path =
            folder + "/" +
            (number == 0 ? name : base + " (" + std::to_string(number) + ")" + extension);
        const int fd = CreateNew(path);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

}  // namespace export_file
