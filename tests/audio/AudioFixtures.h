#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/Bookmark.h"

namespace audio_fixture {

// A ramp that climbs by `step` and wraps, so that every position of a stretch is told apart by
// its value.
std::vector<int16_t> Ramp(size_t count, int step = 7);

// Writes a mu-law recording of `samples` with `bookmarks` at `path`.
void WriteRecording(const std::string& path, const std::vector<int16_t>& samples,
                    const std::vector<Bookmark>& bookmarks = {});

// The file log of a recording, empty when it cannot be read.
std::string FileLog(const std::string& path);

}  // namespace audio_fixture
