#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/ODBCClient.h"
#include "recording/Bookmark.h"
#include "scoring/ZelScoreForm.h"

// What a test recording holds.
struct TestCall {
    std::string terminal = "201";
    std::string callerId = "2125551234";
    uint32_t callType = 2;
    uint32_t ringTime = 3;
    int64_t time = 1700000000;
    uint32_t duration = 1;
    std::string comment;
    uint32_t important = 0;
    std::vector<Bookmark> bookmarks;
    std::vector<ZelScoreFormPtr> scorePages;
    std::string passPhrase;  // encrypted with it when not empty
    // The header's own direction field ("incoming", "outgoing"), which the index does not read.
    std::string headerDirection;
    uint32_t audioSeconds = 1;
};

// Writes a small generation-6 mu-law recording (a tone of `audioSeconds`).
void WriteRecording(const std::string& path, const TestCall& call = {});

// A score page whose Yes/No questions of weight 1 are answered: `yes` times Yes, `no` times No,
// plus one unanswered question.
ZelScoreFormPtr MakeScorePage(const std::string& title, int yes, int no);

// First column of every row, "NULL" for NULL.
std::vector<std::string> QueryColumn(const ODBCClient::ConnectionPtr& connection,
                                     const std::string& sql);
