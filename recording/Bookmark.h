#pragma once

#include <cstdint>
#include <string>

// A named range of a call's audio, in samples at 8000 per second; start is below end.
struct Bookmark {
    std::string name;
    int64_t start = -1;
    int64_t end = -1;
    bool operator==(const Bookmark&) const = default;
};
