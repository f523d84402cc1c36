#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

// The kernel's id of the calling thread, as shown in log lines.
inline uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}
