#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/Bookmark.h"

class ZelFile;

// Bookmarks, file log and score pages of a recording in the plain forms the tools describe and
// generate them in, read and written through the recording and scoring libraries.
namespace annotations {

using Bookmark = ::Bookmark;

struct ScoreQuestion {
    std::string text;
    int type = 0;  // 0 Yes/No, 1 graded
    int weight = 1;
    int answer = -1;  // -1 unanswered; Yes/No: 0 yes, 1 no; graded: 0 to 4
};

struct ScorePage {
    std::string title;
    std::string scoredBy;
    int64_t scoredDate = 0;
    std::vector<ScoreQuestion> questions;
};

// Bookmarks with start = end are skipped when read and start >= end when written.
std::vector<Bookmark> ReadBookmarks(const ZelFile& file);
void WriteBookmarks(ZelFile& file, const std::vector<Bookmark>& bookmarks);

// One file-log line: local time "YYYY/MM/DD HH:MM:SS", a space, the text, a line feed.
std::string LogLine(int64_t time, const std::string& text);
// The whole log text; false when the chunk cannot be read or decompressed.
bool ReadLog(ZelFile& file, std::string& text);
void WriteLog(ZelFile& file, const std::string& text);

// False when there is no "SCR1" or it cannot be read.
bool ReadScorePages(ZelFile& file, std::vector<ScorePage>& pages);
bool WriteScorePages(ZelFile& file, const std::vector<ScorePage>& pages);
// Points earned over the weights of the answered questions, in percent; 0 when none counts.
double ScorePercent(const ScorePage& page);

}  // namespace annotations
