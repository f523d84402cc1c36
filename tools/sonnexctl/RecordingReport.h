#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/Annotations.h"

class ToolLog;
class ZelFile;

// Opens a recording with the given decryption pass phrases. On success `passIndex` is the
// position of the pass phrase that opened it (-1 when it is not encrypted); on failure `error`
// says why, in words for the user.
bool OpenRecording(const std::string& path, const std::vector<std::string>& passes, ZelFile& file,
                   ToolLog& log, int& passIndex, std::string& error);

// What `sonnexctl info` shows of an open recording.
struct RecordingReport {
    struct Chunk {
        std::string tag;
        uint64_t offset;
        uint32_t size;
    };
    struct Score {
        std::string title;
        double percent;
    };

    std::string path;
    int generation = 0;
    bool encrypted = false;
    int passIndex = -1;
    std::vector<Chunk> chunks;
    std::vector<std::pair<std::string, std::string>> header;
    std::string comment;
    std::vector<annotations::Bookmark> bookmarks;
    int direction = 0;
    uint32_t duration = 0;
    uint32_t format = 0;
    std::string codec;
    uint64_t samples = 0;
    std::string log;
    std::vector<Score> scorePages;
    // Parts that could not be read, for a note on standard error.
    std::vector<std::string> problems;
};

// Reasons for problems are taken from `log`, which must be the one in use while it runs.
RecordingReport MakeReport(ZelFile& file, const std::string& path, int passIndex, ToolLog& log);

std::string ReportText(const RecordingReport& report);
std::string ReportJson(const RecordingReport& report);
