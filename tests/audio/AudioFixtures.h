#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/Codec.h"
#include "recording/Bookmark.h"

namespace audio_fixture {

// A ramp that climbs by `step` and wraps, so that every position of a stretch is told apart by
// its value.
std::vector<int16_t> Ramp(size_t count, int step = 7);

// Writes a mu-law recording of `samples` with `bookmarks` at `path`.
void WriteRecording(const std::string& path, const std::vector<int16_t>& samples,
                    const std::vector<Bookmark>& bookmarks = {});

// A call's header values and coding, for recordings made to be exported.
struct CallHeader {
    std::string terminalId;
    std::string callerId;
    int64_t time = 1700000000;
    uint32_t duration = 0;
    char direction = 0;  // 'O', 'I' or none
    bool silenced = false;
    uint32_t format = kFormatMuLaw;
};

CallHeader Header(std::string terminalId, std::string callerId = {}, int64_t time = 1700000000,
                  uint32_t duration = 0, char direction = 0, bool silenced = false);

// Writes a recording of `samples` (none: an empty audio chunk) with that header at `path`.
void WriteCall(const std::string& path, const std::vector<int16_t>& samples,
               const CallHeader& header);

// Something like a voice: a few drifting tones under a syllable-rate envelope.
std::vector<int16_t> Voice(size_t count);

// The file log of a recording, empty when it cannot be read.
std::string FileLog(const std::string& path);

}  // namespace audio_fixture
