// A byte buffer opened as a recording and given one file-log line, as playing a call does: the
// line is saved at once, through the crash-safe save. Whatever the recording held, a save that
// reports success must leave a recording that opens again with the same audio, header texts and
// the new line; a save that fails must leave one that still opens.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"

namespace {

// As in fuzz_recording.cpp: the pass phrases of the seeds.
const std::vector<std::string> kPassPhrases = {"not-this-one", "fuzz-one", "fuzz-two"};
const char* const kEntry = "User 'fuzz': Audio playback";

struct Seen {
    bool hasAudio = false;
    std::vector<uint8_t> audio;
    std::string callerId;
    std::string comment;
    uint32_t duration = 0;
};

Seen Look(ZelFile& file) {
    Seen seen;
    try {
        file.GetRawAudio(seen.audio);
        seen.hasAudio = true;
    } catch (const QmException&) {
    }
    seen.callerId = file.GetCallerID();
    seen.comment = file.GetComment();
    seen.duration = file.GetDuration();
    return seen;
}

void ResetKeys() {
    ZelKeyStore& keys = ZelKeyStore::Get();
    keys.SetDecryptionPassPhrases(kPassPhrases);
    keys.SetEncryptionPassPhrase("");
    keys.SetPolicyMode(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteInput("save.zel", data, size);
    ResetKeys();
    Seen before;
    bool saved = false;
    {
        ZelFile file;
        if (!file.Open(path))
            return 0;
        before = Look(file);
        saved = file.AddLogEntry("%s", kEntry);
        file.Close(false);
    }

    ResetKeys();
    ZelFile again;
    if (!again.Open(path))
        std::abort();  // the save lost the recording
    if (!saved)
        return 0;
    const Seen after = Look(again);
    std::string log;
    if (after.hasAudio != before.hasAudio || after.audio != before.audio ||
        after.callerId != before.callerId || after.comment != before.comment ||
        after.duration != before.duration || !again.GetLog(log) ||
        log.find(kEntry) == std::string::npos)
        std::abort();
    return 0;
}
