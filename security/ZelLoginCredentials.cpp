/*
 * Opens the file, checks its owner and mode, reads it into a bounded buffer and takes the name and
 * password from the first two lines. The outcome is kept in flags so that the descriptor is closed
 * before a failed check throws.
 */
#include "ZelLoginCredentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr size_t kLongestFile = 4096;

// One line without its line end ("\n" or "\r\n").
std::string TakeLine(std::string& text) {
    // Without a line end the whole rest is taken and the text becomes empty, so a file holding
    // only a name yields an empty password.
    const size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

ZelLoginCredentials ZelLoginCredentials::Read(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw Exception("Can't open the credentials file");
    struct stat info {};
    std::string text;
    // Checking the open descriptor, not the path, ties the result to the file being read. Mode
    // 0600 passes, 0640 does not.
    const bool trusted = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         info.st_uid == geteuid() && (info.st_mode & 077) == 0;
    bool readAll = false;
    if (trusted && info.st_size <= static_cast<off_t>(kLongestFile)) {
        // The extra byte reveals a file that grew past the limit after fstat.
        char buffer[kLongestFile + 1];
        size_t got = 0;
        for (;;) {
            const ssize_t done = read(fd, buffer + got, sizeof buffer - got);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                readAll = done == 0;
                break;
            }
            got += static_cast<size_t>(done);
            if (got == sizeof buffer)
                break;
        }
        readAll = readAll && got <= kLongestFile;
        text.assign(buffer, got);
    }
    close(fd);
    if (!trusted)
        throw Exception("The credentials file is not a private file of this user");
    if (!readAll)
        throw Exception("Can't read the credentials file");

    ZelLoginCredentials credentials;
    credentials.name = TakeLine(text);
    credentials.password = TakeLine(text);
    if (credentials.name.empty())
        throw Exception("The credentials file names no user");
    return credentials;
}
