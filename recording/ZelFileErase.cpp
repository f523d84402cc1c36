/*
 * Replaces a range of a recording's samples with zeros. The work is done on a copy, which goes to
 * SetAudio; the silenced flag, the log entry and the save follow, and only then does the copy
 * replace the caller's samples.
 */
#include "recording/ZelFileErase.h"

#include <algorithm>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"

namespace {

constexpr int64_t kSamplesPerSecond = 8000;

}  // namespace

bool EraseAudioSegment(ZelFile& file, std::vector<int16_t>& samples, int64_t start, int64_t end) {
    const std::string path = file.GetPath();
    LogSecurity("Erasing audio segment in file %s.\n", path.c_str());
    MainLog()->Log("Erasing audio segment in file %s.\n", path.c_str());
    const int64_t size = static_cast<int64_t>(samples.size());
    // Limits are cut to the audio: with 16000 samples, -5 to 20000 becomes 0 to 16000. A range
    // that is empty after this gives false before anything changes.
    const int64_t from = std::clamp<int64_t>(start, 0, size);
    const int64_t to = std::clamp<int64_t>(end, 0, size);
    if (from >= to)
        return false;
    // The caller's audio changes only once the recording has taken the new audio.
    std::vector<int16_t> silenced = samples;
    std::fill(silenced.begin() + from, silenced.begin() + to, int16_t{0});
    if (!file.SetAudio(silenced))
        return false;
    file.SetSilenced(true);
    LogToFile(file, "Erased autio segment %d-%d s.", static_cast<int>(start / kSamplesPerSecond),
              static_cast<int>(end / kSamplesPerSecond));
    if (!file.Save())
        return false;
    samples = std::move(silenced);
    return true;
}
