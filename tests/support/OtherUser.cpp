/*
 * Forks a child that runs a callable without root's rights and sends its string back through a
 * pipe.
 */
#include "tests/support/OtherUser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

std::string AsOtherUser(const std::function<std::string()>& body) {
    int out[2];
    if (::pipe(out) != 0)
        return "child failed: pipe";
    // Buffered output is written before the fork, or the child's copy of it could come out a
    // second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return "child failed: fork";
    if (pid == 0) {
        ::close(out[0]);
        constexpr uid_t kNobody = 65534;
        // The group goes first: after setuid has given up root, setgid would be refused.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(3);
        const std::string text = body();
        const ssize_t written = ::write(out[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reading to the end comes before waitpid, since a child with more text than the pipe holds
    // would block.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: status " + std::to_string(status);
    return text;
}
