// The score pages text of a recording, behind the compression that keeps mutations of a whole
// recording from reaching it: read as a viewer reads it, scored, then saved and read again. The
// pages read back must be the pages saved, or a scorer's change would lose the others.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"
#include "scoring/ZelScoreArithmetic.h"
#include "scoring/ZelScorePages.h"

namespace {

bool SameQuestion(const ZelScoreQuestion& a, const ZelScoreQuestion& b) {
    return a.GetText() == b.GetText() && a.GetType() == b.GetType() &&
           a.GetWeight() == b.GetWeight() && a.GetAnswer() == b.GetAnswer();
}

bool SamePage(const ZelScoreForm& a, const ZelScoreForm& b) {
    if (a.GetTitle() != b.GetTitle() || a.GetScoredBy() != b.GetScoredBy() ||
        a.GetScoringTime() != b.GetScoringTime() ||
        a.GetQuestions().size() != b.GetQuestions().size())
        return false;
    for (size_t i = 0; i < a.GetQuestions().size(); ++i)
        if (!SameQuestion(*a.GetQuestions()[i], *b.GetQuestions()[i]))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A recording held in memory only: its chunks are read from what was set.
    ZelFile file;
    file.SetChunkData(zelchunk::kScorePages, zelpayload::Compress(text));

    zelscore::ScorePages pages;
    if (!zelscore::LoadScorePages(file, pages))
        return 0;
    for (const auto& page : pages) {
        (void)zelscore::ScoreSummary(*page);
        (void)zelscore::ScoreRatio(*page);
    }
    std::vector<std::string> titles;
    zelscore::ScoredTitles(file, titles);
    if (!titles.empty())
        (void)zelscore::FindScorePage(file, titles.front());

    if (!zelscore::SaveScorePages(file, pages))
        std::abort();
    zelscore::ScorePages again;
    if (!zelscore::LoadScorePages(file, again) || again.size() != pages.size())
        std::abort();
    for (size_t i = 0; i < pages.size(); ++i)
        if (!SamePage(*pages[i], *again[i]))
            std::abort();
    return 0;
}
