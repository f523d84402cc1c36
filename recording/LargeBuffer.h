#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A zero-filled buffer of `count` elements; a large one is asked to sit on huge pages before
// it is touched. An hour of audio is 14,000 page faults in small pages, a cost that shows each
// time a call is selected.
template <typename T>
std::vector<T> MakeLargeBuffer(size_t count) {
    constexpr size_t kWorthIt = 4u << 20;
    std::vector<T> buffer;
    buffer.reserve(count);
    const size_t bytes = count * sizeof(T);
    if (bytes >= kWorthIt) {
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto at = reinterpret_cast<uintptr_t>(buffer.data());
        const uintptr_t begin = (at + page - 1) & ~(page - 1);
        const uintptr_t end = (at + bytes) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    buffer.resize(count);
    return buffer;
}
