// A byte buffer opened as a recording, then everything a viewer reads of it: header fields,
// bookmarks, chunks, the file log, score pages and the decoded audio. Encrypted seeds were made
// under pass phrases the key store holds, so their mutations reach the decrypted paths.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScoreArithmetic.h"
#include "scoring/ZelScorePages.h"

namespace {

// Those of the seed corpus (bench/fuzz/make-seeds.sh), and one that opens nothing.
const std::vector<std::string> kPassPhrases = {"not-this-one", "fuzz-one", "fuzz-two"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteInput("input.zel", data, size);
    // Opening an older recording moves the pass phrase that fitted to the front; each run
    // starts from the same list.
    ZelKeyStore& keys = ZelKeyStore::Get();
    keys.SetDecryptionPassPhrases(kPassPhrases);
    keys.SetEncryptionPassPhrase("");
    keys.SetPolicyMode(0);

    ZelFile file;
    if (!file.Open(path)) {
        (void)file.IsEncrypted();
        return 0;
    }
    (void)file.GetLoadedGeneration();
    (void)file.IsEncrypted();
    (void)file.GetReadPassPhrase();
    (void)file.GetHeaderTree();
    (void)file.GetFormat();
    (void)file.GetTime();
    (void)file.GetDuration();
    (void)file.GetRingTime();
    (void)file.GetCallType();
    (void)file.GetImportant();
    (void)file.GetCallerID();
    (void)file.GetCalledParty();
    (void)file.GetTerminalID();
    (void)file.GetSystem();
    (void)file.IsIncoming();
    (void)file.IsOutgoing();
    (void)file.IsIncomplete();
    (void)file.IsSilenced();
    (void)file.GetComment();

    std::vector<Bookmark> bookmarks;
    file.GetBookmarks(bookmarks);

    std::vector<uint8_t> bytes;
    for (const std::string& name : file.GetChunkNames()) {
        (void)ZelFile::ChunkLabel(name);
        try {
            file.GetChunkData(name, bytes);
        } catch (const QmException&) {
            // a chunk that cannot be read is reported, and the viewer goes on
        }
    }

    std::string log;
    file.GetLog(log);

    zelscore::ScorePages pages;
    if (zelscore::LoadScorePages(file, pages)) {
        for (const auto& page : pages)
            (void)zelscore::ScoreSummary(*page);
    }
    std::vector<std::string> titles;
    zelscore::ScoredTitles(file, titles);

    std::vector<int16_t> samples;
    file.GetAudio(samples);

    file.Close(false);
    return 0;
}
