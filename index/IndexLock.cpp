/*
 * Guards a database's index with a non-blocking flock on a side file and writes the process id and
 * program name into it. Acquire opens the file, takes the lock and only then rewrites the text; a
 * loser reads that text to name the holder in its exception. m_fd and m_path are set only after
 * all steps succeeded, so a failed Acquire leaves the object holding nothing.
 */
#include "index/IndexLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/DurableFiles.h"

namespace {

std::string HolderOf(int fd) {
    char text[256] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0'))
        holder.pop_back();
    // "<pid> <program>", written by the holder; anything else is shown as unknown.
    const size_t space = holder.find(' ');
    // Without a space the whole text is taken as the id: "4711" gives "process 4711".
    const std::string pid = holder.substr(0, space);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
        return "another process";
    const std::string program = space == std::string::npos ? "" : holder.substr(space + 1);
    return "process " + pid + (program.empty() ? "" : ", " + program);
}

}  // namespace

std::string IndexLock::PathFor(const std::string& databasePath) {
    return databasePath + ".lock";
}

IndexLock::~IndexLock() {
    Release();
}

void IndexLock::Acquire(const std::string& databasePath) {
    const std::string path = PathFor(databasePath);
    if (m_fd >= 0 && path == m_path)
        return;
    // A lock on another database is given up before the new one is tried.
    Release();
    // No O_TRUNC: at this point the text may belong to another holder.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw Exception("cannot make the index lock file " + path + " (" + std::strerror(errno) +
                        ")");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::string holder = HolderOf(fd);
        ::close(fd);
        throw HeldException(std::string(kKeptElsewhere) + " (" + holder + ")");
    }
    const std::string holder =
        std::to_string(::getpid()) + " " + program_invocation_short_name + "\n";
    if (::ftruncate(fd, 0) != 0 || !durable::WriteAll(fd, holder)) {
        ::close(fd);
        throw Exception("cannot write the index lock file " + path);
    }
    m_fd = fd;
    m_path = path;
}

void IndexLock::Release() {
    if (m_fd < 0)
        return;
    // The file stays: removing it could let two indexers lock two different files.
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
