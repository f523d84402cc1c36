/*
 * Replaces files through a temporary file in the same folder, so that the final rename stays
 * within one file system and swaps the contents in one step. Both public replace functions only
 * choose the temporary name and leave the work to Replace.
 */
#include "core/DurableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace durable {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // A bare name lives in the working folder, and "/x" lives in "/", where cutting at the slash
    // would leave an empty string.
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool SyncFolderOf(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

namespace {

void Replace(const std::string& path, std::string_view bytes, std::string temporary,
             const std::function<void(const std::string&)>& created) {
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        throw Exception("Can't create file");
    if (created)
        created(temporary);
    // The contents must be on disk before the rename; otherwise a power cut could leave the new
    // name on an incomplete file.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw Exception("Can't write file");
    }
    // By now the new file is in place, so a failed folder flush is not reported to the caller.
    SyncFolderOf(path);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes) {
    Replace(path, bytes, path + ".XXXXXX", {});
}

void ReplaceFileVia(const std::string& path, std::string_view bytes, const std::string& prefix,
                    const std::function<void(const std::string&)>& created) {
    const std::string folder = FolderOf(path);
    // For a target in "/" the folder is left out, which gives "/" and the prefix instead of a
    // double slash.
    Replace(path, bytes, (folder == "/" ? "" : folder) + "/" + prefix + "XXXXXX", created);
}

}  // namespace durable
