/*
 * Converts between the plain bookmark, log and score-page values of the tools and the objects the
 * recording and scoring libraries work with. Score pages pass through ToForm and FromForm, which
 * must stay mirror images field by field, or a page read and written back would lose data. None of
 * the functions here calls ZelFile::Save itself; that is left to the caller. To append to the log,
 * read it with ReadLog, add LogLine results and give the whole text to WriteLog.
 */
#include "tools/common/Annotations.h"

#include <ctime>

#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"
#include "scoring/ZelScoreArithmetic.h"
#include "scoring/ZelScorePages.h"

namespace annotations {
namespace {

ZelScoreFormPtr ToForm(const ScorePage& page) {
    auto form = std::make_shared<ZelScoreForm>();
    form->SetTitle(page.title);
    form->SetScoredBy(page.scoredBy);
    form->SetScoringTime(page.scoredDate);
    // Type, weight and answer are all plain ints, so swapping two of them would compile unnoticed.
    for (const ScoreQuestion& q : page.questions)
        form->GetQuestions().push_back(
            std::make_shared<ZelScoreQuestion>(q.text, q.type, q.weight, q.answer));
    return form;
}

ScorePage FromForm(const ZelScoreForm& form) {
    ScorePage page;
    page.title = form.GetTitle();
    page.scoredBy = form.GetScoredBy();
    page.scoredDate = form.GetScoringTime();
    for (const auto& q : form.GetQuestions())
        page.questions.push_back({q->GetText(), q->GetType(), q->GetWeight(), q->GetAnswer()});
    return page;
}

}  // namespace

std::vector<Bookmark> ReadBookmarks(const ZelFile& file) {
    std::vector<Bookmark> bookmarks;
    file.GetBookmarks(bookmarks);
    return bookmarks;
}

void WriteBookmarks(ZelFile& file, const std::vector<Bookmark>& bookmarks) {
    file.SetBookmarks(bookmarks);
}

std::string LogLine(int64_t time, const std::string& text) {
    const time_t t = static_cast<time_t>(time);
    struct tm local {};
    localtime_r(&t, &local);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025/01.
    snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line = stamp + text;
    // A text that brings its own line feed keeps just that one.
    if (line.empty() || line.back() != '\n')
        line += '\n';
    return line;
}

bool ReadLog(ZelFile& file, std::string& text) {
    return file.GetLog(text);
}

void WriteLog(ZelFile& file, const std::string& text) {
    // Written whole, with the given times: the library's own entries stamp the present time
    // and save at once, which a generator that must repeat itself cannot use.
    file.SetChunkData(zelchunk::kFileLog, zelpayload::Compress(text));
}

bool ReadScorePages(ZelFile& file, std::vector<ScorePage>& pages) {
    // Cleared first, so a failed load leaves the caller with an empty list and not with old pages.
    pages.clear();
    zelscore::ScorePages forms;
    if (!zelscore::LoadScorePages(file, forms))
        return false;
    for (const auto& form : forms)
        pages.push_back(FromForm(*form));
    return true;
}

bool WriteScorePages(ZelFile& file, const std::vector<ScorePage>& pages) {
    zelscore::ScorePages forms;
    for (const ScorePage& page : pages)
        forms.push_back(ToForm(page));
    return zelscore::SaveScorePages(file, forms);
}

double ScorePercent(const ScorePage& page) {
    // Goes through a form so that the library's own arithmetic decides the score; a ratio of 0.75
    // comes back as 75.
    return static_cast<double>(zelscore::ScoreRatio(*ToForm(page))) * 100.0;
}

}  // namespace annotations
