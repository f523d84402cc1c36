// Reading a recording for the calls index: the values of its row, ready to be written.

#include "index/RecordingFacts.h"

#include <algorithm>
#include <exception>

#include "core/QmLogger.h"
#include "index/CallsOperations.h"
#include "index/DirScanner.h"
#include "index/SqlTimestamps.h"
#include "recording/Bookmark.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScorePages.h"

namespace {

// The [direction] column's values.
constexpr const char* kDirectionColumnIncoming = "I";
constexpr const char* kDirectionColumnOutgoing = "O";
// The digits that may begin an outside line when the index splits a number.
constexpr const char* kDialOutDigits = "89";

// Only plans in the North American number plan put that rule at the top; numbers of other
// plans have no area code to split off.
bool HasTopLevelNumberPlanRule(const DirectionRuleList& rules) {
    return std::any_of(rules.begin(), rules.end(), [](const DirectionRule& rule) {
        return rule.kind == kRuleNumberPlanOutgoing;
    });
}

// On failure facts stays untouched, so haveFileTimes tells whether the two times mean anything.
bool ReadFileTimes(const std::string& path, RecordingFacts& facts) {
    DirScanner::EntryData entry;
    if (!DirScanner::ReadEntryData(path, entry))
        return false;
    facts.haveFileTimes = true;
    facts.createTime = TimestampFromFileTime(entry.creationTime);
    facts.modifiedTime = TimestampFromFileTime(entry.lastWriteTime);
    return true;
}

// Direction and caller id, as IndexedCallDirection decides; a call type that disagrees with
// the rules' answer is logged.
void ReadDirection(const ZelFile& recording, const DirectionRuleList& rules,
                   RecordingFacts& facts) {
    std::string callerId = recording.GetCallerID();
    const int callType = static_cast<int>(recording.GetCallType());
    int byRules = 0;
    const int direction = IndexedCallDirection(rules, callerId, callType, facts.ringTime, &byRules);
    if (IsIncomingCallType(byRules) && !IsIncomingCallType(callType))
        MainLog()->Log("Call direction mismatch: outgoing CID: %s, CallType: %d", callerId.c_str(),
                       callType);
    else if (IsOutgoingCallType(byRules) && !IsOutgoingCallType(callType))
        MainLog()->Log("Call direction mismatch: incoming CID: %s, CallType: %d", callerId.c_str(),
                       callType);
    if (direction == kDirectionIncoming)
        facts.direction = kDirectionColumnIncoming;
    else if (direction == kDirectionOutgoing)
        facts.direction = kDirectionColumnOutgoing;
    if (!callerId.empty() && (callerId[0] == '<' || callerId[0] == '>'))
        callerId.erase(0, 1);
    facts.callerId = std::move(callerId);

    NumberPlanParts parts;
    if (HasTopLevelNumberPlanRule(rules) &&
        ParseNumberPlan(facts.callerId, kDialOutDigits, parts)) {
        facts.numberPlanSplit = true;
        facts.dialledId = parts.leadingPart;
        facts.areaCode = parts.areaCode;
    }
}

// A call whose header gives no length is as long as its audio, in whole seconds as the player
// counts them (8000 samples a second). The samples are counted from the audio's size.
void MeasureDuration(ZelFile& recording, RecordingFacts& facts) {
    constexpr uint64_t kSamplesPerSecond = 8000;
    uint64_t samples = 0;
    try {
        samples = recording.GetSampleCount();
    } catch (const std::exception&) {
        return;  // no audio, or of a format without a codec: no length to tell
    }
    const uint64_t seconds = samples / kSamplesPerSecond;
    if (seconds == 0)
        return;
    facts.duration = static_cast<uint32_t>(std::min<uint64_t>(seconds, UINT32_MAX));
    facts.durationMeasured = true;
}

void ReadScorePages(ZelFile& recording, RecordingFacts& facts) {
    // Kept apart from pagesRead, so that a chunk which is present but could not be loaded differs
    // from no chunk at all.
    facts.hasScoreChunk = recording.FindChunk(zelchunk::kScorePages) != nullptr;
    zelscore::ScorePages pages;
    facts.pagesRead = facts.hasScoreChunk && zelscore::LoadScorePages(recording, pages);
    facts.pages = std::move(pages);
    // Must follow the move, as the text is made from facts.pages.
    facts.scoreText = calls_index::ScoreText(facts.pages);
}

// Opens the recording and reads it; what was thrown becomes the outcome.
RecordingFacts::Refusal RefusalOf(ZelFile::OpenFailure failure) {
    switch (failure) {
        case ZelFile::OpenFailure::kEncrypted:
            return RecordingFacts::Refusal::kEncrypted;
        case ZelFile::OpenFailure::kNoAccess:
            return RecordingFacts::Refusal::kNoAccess;
        case ZelFile::OpenFailure::kNone:
        case ZelFile::OpenFailure::kMissing:
        case ZelFile::OpenFailure::kDamaged:
            break;
    }
    return RecordingFacts::Refusal::kDamaged;
}

template <typename Reading>
RecordingFacts ReadRecording(const std::string& path, bool logRefusal, Reading reading) {
    RecordingFacts facts;
    facts.path = path;
    try {
        ZelFile recording;
        if (!(logRefusal ? recording.Open(path) : recording.OpenQuietly(path))) {
            facts.outcome = recording.IsEncrypted() ? RecordingFacts::Outcome::kNotOpenedEncrypted
                                                    : RecordingFacts::Outcome::kNotOpened;
            facts.refusal = RefusalOf(recording.GetOpenFailure());
            facts.error = recording.GetOpenError();
            return facts;
        }
        reading(recording, facts);
        facts.outcome = RecordingFacts::Outcome::kRead;
    } catch (const ZelFile::Exception& error) {
        facts.outcome = RecordingFacts::Outcome::kRecordingError;
        facts.error = error.what();
    } catch (const std::exception& error) {
        facts.outcome = RecordingFacts::Outcome::kError;
        facts.error = error.what();
    } catch (...) {
        facts.outcome = RecordingFacts::Outcome::kError;
    }
    return facts;
}

}  // namespace

namespace recording_facts {

void ReadOpenForInsert(ZelFile& recording, const DirectionRuleList& rules, RecordingFacts& facts) {
    if (facts.path.empty())
        facts.path = recording.GetPath();
    if (!facts.haveFileTimes)
        ReadFileTimes(facts.path, facts);
    facts.terminalId = recording.GetTerminalID();
    facts.ringTime = recording.GetRingTime();
    ReadDirection(recording, rules, facts);
    facts.callTime = LocalTimestamp(recording.GetTime());
    facts.important = recording.GetImportant() != 0;
    facts.encrypted = recording.IsEncrypted();
    facts.silenced = recording.IsSilenced();
    facts.complete = !recording.IsIncomplete();
    if (facts.encrypted)
        facts.passHash = calls_index::PassHash(recording.GetReadPassPhrase());
    std::vector<Bookmark> bookmarks;
    recording.GetBookmarks(bookmarks);
    facts.hasBookmarks = !bookmarks.empty();
    facts.duration = recording.GetDuration();
    if (facts.duration == 0)
        MeasureDuration(recording, facts);
    facts.comment = recording.GetComment();
    facts.system = recording.GetSystem();
    ReadScorePages(recording, facts);
}

RecordingFacts ReadForInsert(const std::string& path, const DirectionRuleList& rules,
                             bool logRefusal) {
    RecordingFacts read =
        ReadRecording(path, logRefusal, [&](ZelFile& recording, RecordingFacts& facts) {
            // The times of the open file: the path is looked up once, by the open.
            uint64_t created = 0;
            uint64_t written = 0;
            if (recording.GetFileTime(created, written)) {
                facts.haveFileTimes = true;
                facts.createTime = TimestampFromFileTime(created);
                facts.modifiedTime = TimestampFromFileTime(written);
            }
            ReadOpenForInsert(recording, rules, facts);
        });
    // A file gone since the folders were walked is told apart from one that would not open.
    if (read.outcome != RecordingFacts::Outcome::kRead) {
        RecordingFacts found;
        if (!ReadFileTimes(path, found)) {
            found.path = path;
            return found;
        }
        // Tells a file that stays unreadable from one written again.
        read.haveFileTimes = found.haveFileTimes;
        read.createTime = found.createTime;
        read.modifiedTime = found.modifiedTime;
    }
    return read;
}

RecordingFacts ReadForUpdate(const std::string& path, bool logRefusal) {
    return ReadRecording(path, logRefusal, [](ZelFile& recording, RecordingFacts& facts) {
        facts.important = recording.GetImportant() != 0;
        facts.encrypted = recording.IsEncrypted();
        facts.silenced = recording.IsSilenced();
        facts.comment = recording.GetComment();
        if (facts.encrypted)
            facts.passHash = calls_index::PassHash(recording.GetReadPassPhrase());
        // A recording written on after it was indexed may have a length in its header now, or
        // more audio.
        facts.duration = recording.GetDuration();
        if (facts.duration == 0)
            MeasureDuration(recording, facts);
        ReadScorePages(recording, facts);
    });
}

}  // namespace recording_facts
