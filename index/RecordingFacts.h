#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "direction/DirectionRules.h"
#include "scoring/ZelScoreForm.h"

class ZelFile;

// What the calls index takes from one recording file, read without the database: any thread
// may read it, and the index service's own thread writes it into rows in file order.
struct RecordingFacts {
    enum class Outcome {
        kRead,                // the values below are filled in
        kMissing,             // the file could not be found
        kNotOpened,           // the recording layer refused it (and logged why)
        kNotOpenedEncrypted,  // the same, for an encrypted recording
        kRecordingError,      // the recording layer threw while it was read
        kError,               // anything else threw while it was read
    };

    // Why the recording layer refused the file (kNotOpened, kNotOpenedEncrypted).
    enum class Refusal { kNone, kEncrypted, kDamaged, kNoAccess };

    std::string path;
    Outcome outcome = Outcome::kMissing;
    Refusal refusal = Refusal::kNone;
    std::string error;  // the text of what was thrown

    bool haveFileTimes = false;
    SQL_TIMESTAMP_STRUCT createTime{};  // UTC
    SQL_TIMESTAMP_STRUCT modifiedTime{};

    std::string terminalId;
    uint32_t ringTime = 0;
    const char* direction = nullptr;  // the [direction] value, or none (NULL)
    std::string callerId;             // without its leading direction marker
    bool numberPlanSplit = false;
    std::string dialledId;
    std::string areaCode;
    SQL_TIMESTAMP_STRUCT callTime{};  // local calendar time
    bool important = false;
    bool encrypted = false;
    bool silenced = false;
    bool complete = false;
    uint32_t passHash = 0;  // when encrypted
    bool hasBookmarks = false;
    uint32_t duration = 0;
    bool durationMeasured = false;  // `duration` is the audio's length: the header gave none
    std::string comment;
    std::string system;

    bool hasScoreChunk = false;
    bool pagesRead = false;  // the "SCR1" chunk was there and could be read
    std::vector<ZelScoreFormPtr> pages;
    std::string scoreText;
};

namespace recording_facts {

// Everything a new call row needs. The direction comes from the rules, and a call type that
// disagrees with it is logged, as when the row is written.
// `logRefusal` false leaves the log line of a file that does not open to the caller.
RecordingFacts ReadForInsert(const std::string& path, const DirectionRuleList& rules,
                             bool logRefusal = true);
// The same from a recording already open (its file times read from its path). Throws what the
// recording layer throws.
void ReadOpenForInsert(ZelFile& recording, const DirectionRuleList& rules, RecordingFacts& facts);
// What an update of an existing row writes: flags, comment, pass hash, score and length.
RecordingFacts ReadForUpdate(const std::string& path, bool logRefusal = true);

}  // namespace recording_facts
