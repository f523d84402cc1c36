#pragma once

#include <cstdint>
#include <vector>

class ZelFile;

// Silences samples [start, end) of an open recording: the whole call is coded again in its own
// coding, the header says it holds inserted silence, the file log records it and the file is
// saved. `samples` is the caller's decoded audio of the call; it receives the silenced audio on
// success. A coding that cannot be encoded (IMA ADPCM) gives false and leaves the recording and
// the samples unchanged.
bool EraseAudioSegment(ZelFile& file, std::vector<int16_t>& samples, int64_t start, int64_t end);
