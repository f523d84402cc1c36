/*
 * Keeps the signal in the counter of a non-blocking eventfd, where nonzero means signalled. Set
 * adds one, a read empties the counter, and poll looks without changing it. Wait polls first and
 * then, in auto-reset mode, claims the signal with TryTake.
 */
#include "core/QmEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

QmEvent::QmEvent(Mode mode, bool initiallySignalled)
    : m_fd(eventfd(initiallySignalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)), m_mode(mode) {
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

QmEvent::~QmEvent() {
    close(m_fd);
}

void QmEvent::Set() {
    const uint64_t one = 1;
    // A counter at its ceiling is still signalled, so a failed write changes nothing.
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
}

void QmEvent::Reset() {
    uint64_t value;
    [[maybe_unused]] const ssize_t got = read(m_fd, &value, sizeof value);
}

bool QmEvent::IsSet() const {
    pollfd entry{m_fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN);
}

bool QmEvent::TryTake() {
    uint64_t value;
    // The read is the claim and takes the whole counter: after three calls to Set, one TryTake
    // succeeds and the next fails.
    return read(m_fd, &value, sizeof value) == sizeof value;
}

bool QmEvent::Wait(int timeoutMs) {
    for (;;) {
        pollfd entry{m_fd, POLLIN, 0};
        const int ready = poll(&entry, 1, timeoutMs);
        // A signal handler cut the poll short, which is neither a timeout nor an event.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (m_mode == Mode::ManualReset || TryTake())
            return true;
        // Another waiter took the auto-reset signal first: wait again.
    }
}
