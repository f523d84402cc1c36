// Call rows written from recordings, and the updates the program makes after it changed one.

#include "CallsOperations.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "core/QmLogger.h"
#include "db/ODBCClient.h"
#include "db/SqlRun.h"
#include "db/SqlTransaction.h"
#include "direction/DirectionRules.h"
#include "index/CallsTables.h"
#include "index/DirScanner.h"
#include "index/NewCallsWriter.h"
#include "index/RecordingFacts.h"
#include "index/SqlTimestamps.h"
#include "index/ZelCallsDatabase.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScoreArithmetic.h"
#include "scoring/ZelScorePages.h"

namespace calls_index {

// A ratio of 0.85 becomes 85.
float ScorePercentage(const ZelScoreForm& page) {
    return zelscore::ScoreRatio(page) * 100.0f;
}

// One "title,percentage;" per page, in page order: a page "Greeting" with ratio 0.5 followed by
// "Closing" with 1 gives "Greeting,50;Closing,100;". Nine significant digits are enough to tell
// any two float values apart. No pages give an empty text.
std::string ScoreText(const std::vector<ZelScoreFormPtr>& pages) {
    std::string text;
    for (const auto& page : pages) {
        char percentage[64];
        std::snprintf(percentage, sizeof percentage, "%.*g", 9,
                      static_cast<double>(ScorePercentage(*page)));
        text += page->GetTitle() + "," + percentage + ";";
    }
    return text;
}

// Mixes the characters in order, so "ab" and "ba" normally differ; an empty phrase gives 0. For
// "a" (97), h is 0 and the result is 97 + 0x9E3779B9 = 0x9E377A1A. The values end up in the
// pass_hash column, so a change to the arithmetic would no longer match stored rows.
uint32_t PassHash(const std::string& passPhrase) {
    uint32_t h = 0;
    for (const char c : passPhrase) {
        // Going through signed char extends the sign on every platform: byte 0xE9 becomes
        // 0xFFFFFFE9 whether plain char is signed or not, which keeps hashes equal between builds.
        const auto value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h ^= value + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

// Puts each folder directly before its subfolders. Plain byte order would give "a", "a b", "a-b",
// "a/b", as blank and hyphen come before the slash; with the slash turned into 1 the order is "a",
// "a/b", "a b", "a-b".
void SortFolderPaths(std::vector<std::string>& paths) {
    // A separator sorts before every other character, so "a/b" comes right after "a" and before
    // "a b" or "a-b".
    auto key = [](const std::string& path) {
        std::string k = path;
        std::replace(k.begin(), k.end(), '/', '\x01');
        return k;
    };
    // The keys serve the comparison only; the paths themselves keep their slashes.
    std::sort(paths.begin(), paths.end(),
              [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

}  // namespace calls_index

namespace {

using calls_index::PassHash;
using calls_index::ScoreText;
using sqlrun::Exec;
using sqlrun::ExecBound;
using sqlrun::Fill;
using sqlrun::NewStatement;
using sqlrun::QueryText;

// "/x/y/a.zel" gives "/x/y", "/a.zel" gives "/" and a bare "a.zel" gives ".", so the result is not
// empty for any of them.
std::string FolderPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path ending in a slash gives an empty name.
std::string NamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Reading and writing are separate steps: the facts are gathered from the file first, and
// WriteNewCall reports a failed read from their outcome.
bool ZelCallsDatabase::AddCallFromFile(const std::string& path) {
    return WriteNewCall(recording_facts::ReadForInsert(path, RulesForNewRows()));
}

// For a recording the caller already has open. It goes straight to WriteCallRow, so an exception
// reaches the caller, where WriteNewCall would log it and return false.
bool ZelCallsDatabase::InsertCallRow(ZelFile& recording) {
    RecordingFacts facts;
    recording_facts::ReadOpenForInsert(recording, RulesForNewRows(), facts);
    facts.outcome = RecordingFacts::Outcome::kRead;
    return WriteCallRow(facts);
}

// The global rules are copied on first use and the copy is kept, so rows written later use the
// same rules even if the global ones change meanwhile. The returned reference is to that member.
const DirectionRuleList& ZelCallsDatabase::RulesForNewRows() {
    if (m_directionRules.empty()) {
        GlobalDirectionRules::InstallDefaultsIfEmpty();
        m_directionRules = GlobalDirectionRules::Copy();
    }
    return m_directionRules;
}

// Starts a batch that WriteCallRow then uses for each row until FinishNewCalls. When the batch
// cannot begin, the writer is dropped again and rows go in one at a time.
bool ZelCallsDatabase::BeginNewCalls(size_t rows) {
    m_newCalls = std::make_unique<NewCallsWriter>(*this);
    if (m_newCalls->BeginBlocks(rows))
        return true;
    m_newCalls.reset();
    return false;
}

// Without a batch there is nothing to finish and the answer is true. The writer is released
// whether or not its last rows could be written, so a new batch can begin.
bool ZelCallsDatabase::FinishNewCalls() {
    const bool written = !m_newCalls || m_newCalls->Finish();
    m_newCalls.reset();
    return written;
}

// Turns the outcome of reading into a log line or a row. The switch has no default, which lets the
// compiler point out an outcome added later. Exceptions from WriteCallRow are logged and become
// false, so one bad recording does not stop a run over many.
bool ZelCallsDatabase::WriteNewCall(const RecordingFacts& facts) {
    const char* path = facts.path.c_str();
    switch (facts.outcome) {
        case RecordingFacts::Outcome::kRead:
            break;
        case RecordingFacts::Outcome::kNotOpenedEncrypted:
            MainLog()->Log(
                "ZelCache - ### WARNING ### Error loading Zel file '%s', file is encrypted.\n",
                path);
            return false;
        case RecordingFacts::Outcome::kNotOpened:
        case RecordingFacts::Outcome::kRecordingError:
            MainLog()->Log("ZelCache - ### WARNING ### Error loading Zel file '%s'.\n", path);
            return false;
        case RecordingFacts::Outcome::kMissing:
        case RecordingFacts::Outcome::kError:
            MainLog()->Log("Table calls: *** ERROR *** Could not load file '%s'.\n", path);
            return false;
    }
    try {
        return WriteCallRow(facts);
    } catch (const std::exception&) {
        MainLog()->Log("Table calls: *** ERROR *** Could not load file '%s'.\n", path);
    }
    return false;
}

// Fills the shared row buffer of the calls table from the facts and hands it to the writer. The
// folder and extension ids come from the last ones looked up, so runs of files from one folder and
// one terminal cost few queries.
bool ZelCallsDatabase::WriteCallRow(const RecordingFacts& facts) {
    const std::string& path = facts.path;
    if (path.empty() || !SelectRowFolder(path))
        return false;

    Table_calls& calls = *CallsTable();
    // The buffer still holds the previous call. Fields set only under a condition below, such as
    // direction, dialled number, pass hash and score, would otherwise carry over into this row.
    for (const auto& field : calls.RowSet().GetFields())
        field->buffer->SetNull();
    const std::string fileName = NamePart(path);
    calls.file_name.Set(fileName);
    calls.folder_id.Set(m_currentFolderId);
    if (facts.haveFileTimes) {
        calls.file_create_date.Set(facts.createTime);
        calls.file_modified_date.Set(facts.modifiedTime);
    } else {
        MainLog()->Log(
            "Table calls: Error: '%s'. Could not get file times. Values stay NULL, file: '%s'.\n",
            "stat failed", path.c_str());
    }

    // The row refers to its extension by id, so without one no row is written.
    if (!SelectRowExtension(facts.terminalId))
        return false;
    calls.ring_duration.Set(facts.ringTime);
    // A zero direction leaves the column NULL, which GetDirections reads back as none.
    if (facts.direction)
        calls.direction.Set(facts.direction);
    calls.callerid.Set(facts.callerId);
    if (facts.numberPlanSplit) {
        calls.dialledid.Set(facts.dialledId);
        calls.area_code.Set(facts.areaCode);
    }
    calls.date_time.Set(facts.callTime);
    calls.important.Set(facts.important);
    calls.encrypted.Set(facts.encrypted);
    calls.silenced.Set(facts.silenced);
    calls.complete.Set(facts.complete);
    // The hash is stored for encrypted recordings only; for others the column stays NULL.
    if (facts.encrypted)
        calls.pass_hash.Set(facts.passHash);
    calls.bookmarks.Set(facts.hasBookmarks);
    calls.duration.Set(facts.duration);
    calls.duration_measured.Set(facts.durationMeasured);
    calls.comment.Set(facts.comment);
    calls.extension_id.Set(m_currentExtensionId);
    calls.read_status.Set(0);
    const int64_t now = time(nullptr);
    // The timestamp is converted once per second and reused for the rows written within that
    // second.
    if (now != m_lastSeenSecond) {
        m_lastSeenSecond = now;
        m_lastSeen = UtcTimestamp(now);
    }
    calls.last_seen.Set(m_lastSeen);
    calls.system.Set(facts.system);
    calls.has_score.Set(!facts.pages.empty());
    if (!facts.pages.empty())
        calls.score.Set(facts.scoreText);

    // Cards need the pages read; a recording whose pages chunk cannot be read keeps its row.
    static const std::vector<ZelScoreFormPtr> kNoPages;
    const auto& cards = facts.pagesRead ? facts.pages : kNoPages;
    // Within a batch the shared writer takes the row; otherwise a temporary one is made for this
    // call alone. Both read the values from the buffer filled above.
    const bool inserted =
        m_newCalls ? m_newCalls->InsertCall(path, m_currentFolderId, fileName, cards)
                   : NewCallsWriter(*this).InsertCall(path, m_currentFolderId, fileName, cards);
    if (!inserted) {
        MainLog()->Log("ZelReport - *** ERROR *** Error saving record for file %s.\n",
                       path.c_str());
        return false;
    }
    // The row has been handed over by now; false tells the caller that its score cards are
    // missing.
    if (facts.hasScoreChunk && !facts.pagesRead) {
        MainLog()->Log(
            "ZelReport - ### WARNING ### Error opening file %s while scanning score data.\n",
            path.c_str());
        return false;
    }
    return true;
}

// Makes m_currentFolderId fit the path, in two stages: the folder as spelled is compared first,
// which spares the normalising, then the normalised path, which spares the query. Two spellings of
// one folder thus keep the same id.
bool ZelCallsDatabase::SelectRowFolder(const std::string& path) {
    // The files of one folder come one after another, their folder written alike.
    const std::string written = FolderPart(path);
    if (m_currentFolderId != 0 && written == m_currentFolderWritten)
        return true;
    // Remembered even if the lookup below fails; that does no harm, as the shortcut above also
    // asks for a non-zero id.
    m_currentFolderWritten = written;
    const std::string folder = NormaliseFolderPath(written);
    if (m_currentFolderId != 0 && folder == m_currentFolderPath)
        return true;
    // Cleared before the lookup, so a failure cannot leave the next row with the id of the former
    // folder.
    m_currentFolderId = 0;
    m_currentFolderPath.clear();
    const uint64_t id = GetFolderID(folder);
    if (id == 0)
        return false;
    m_currentFolderId = id;
    m_currentFolderPath = folder;
    // Happens when the folder changes, not for every file. The result is ignored, because a missed
    // scan time is logged there and need not cost the row.
    UpdateFolderScanTime(id, time(nullptr));
    return true;
}

// Looks the terminal up only when it differs from the last one. After a failure the id is 0 and
// the name empty, so the next call asks again, even for the same terminal.
bool ZelCallsDatabase::SelectRowExtension(const std::string& terminalId) {
    if (m_currentExtensionId == 0 || terminalId != m_currentExtensionName) {
        m_currentExtensionId = GetExtensionID(terminalId);
        m_currentExtensionName = m_currentExtensionId != 0 ? terminalId : std::string();
    }
    return m_currentExtensionId != 0;
}

// The question marks are filled by position from the list in WriteUpdate: twelve columns, then the
// call id. A column added here needs its value at the same place there. Caller, direction, call
// time and folder are not touched by an update.
const char* const ZelCallsDatabase::kUpdateCallSql =
    "UPDATE [calls] SET [important]=?,[encrypted]=?,[silenced]=?,[has_score]=?,[comment]=?,"
    "[file_modified_date]=?,[last_seen]=?,[read_status]=?,[pass_hash]=?,[score]=?,[duration]=?,"
    "[duration_measured]=? WHERE [call_id]=?;";

// The statement belongs to the caller, who can reuse it for many files. `modified` also comes from
// the caller and is stored as the file's modification time.
bool ZelCallsDatabase::UpdateCallFromFile(const std::string& path, uint64_t callId,
                                          ODBCClient::Statement& statement,
                                          const SQL_TIMESTAMP_STRUCT& modified) {
    return WriteUpdate(recording_facts::ReadForUpdate(path), callId, modified,
                       [&](const std::vector<std::string>& values) {
                           return ExecBound(statement, kUpdateCallSql, values);
                       });
}

// Does everything about an update except executing it: `run` receives the values in the order of
// kUpdateCallSql and tells whether the statement succeeded. It is called only when the recording
// was read.
bool ZelCallsDatabase::WriteUpdate(
    const RecordingFacts& facts, uint64_t callId, const SQL_TIMESTAMP_STRUCT& modified,
    const std::function<bool(const std::vector<std::string>&)>& run) {
    const char* path = facts.path.c_str();
    switch (facts.outcome) {
        case RecordingFacts::Outcome::kRead:
            break;
        case RecordingFacts::Outcome::kMissing:
        case RecordingFacts::Outcome::kNotOpened:
        case RecordingFacts::Outcome::kNotOpenedEncrypted:
            MainLog()->Log("ZelCache - *** ERROR *** while opening file for update: %s'.\n", path);
            return false;
        // These outcomes may carry the text of an exception, which is logged when there is one.
        case RecordingFacts::Outcome::kRecordingError:
        case RecordingFacts::Outcome::kError:
            if (!facts.error.empty())
                MainLog()->Log(
                    "ZelCache - *** ERROR *** Exception '%s' while updating file: %s'.\n",
                    facts.error.c_str(), path);
            else
                MainLog()->Log("ZelCache - *** ERROR *** Exception while updating file: %s'.\n",
                               path);
            return false;
    }
    // Every value is bound as text. The read status goes back to 0, and a recording that is not
    // encrypted gets an empty pass hash, which clears one left from before.
    const std::vector<std::string> values = {facts.important ? "1" : "0",
                                             facts.encrypted ? "1" : "0",
                                             facts.silenced ? "1" : "0",
                                             facts.hasScoreChunk ? "1" : "0",
                                             facts.comment,
                                             TimestampText(modified),
                                             TimestampText(UtcTimestamp(time(nullptr))),
                                             "0",
                                             facts.encrypted ? std::to_string(facts.passHash) : "",
                                             facts.scoreText,
                                             std::to_string(facts.duration),
                                             facts.durationMeasured ? "1" : "0",
                                             std::to_string(callId)};
    if (!run(values)) {
        MainLog()->Log("ZelCache - *** ERROR *** Error while updating file. SQL: %s'.\n",
                       kUpdateCallSql);
        return false;
    }
    MainLog()->Log("ZelCache - Updated file: %s'.\n", path);
    return true;
}

// Meant to be called after the recording itself was saved: MarkUpdated then reads the file's
// present times, so the row carries the times of the changed file. False may also mean that the
// flag was written but the times were not.
bool ZelCallsDatabase::SetBookmarksFlag(uint64_t callId, bool hasBookmarks) {
    const std::string sql = Fill(Fill("UPDATE [calls] SET [bookmarks]='{{has_bookmarks}}' WHERE "
                                      "[call_id]='{{call_id}}';",
                                      "has_bookmarks", hasBookmarks ? "1" : "0"),
                                 "call_id", std::to_string(callId));
    auto statement = NewStatement(GetConnection());
    if (!statement || !Exec(*statement, sql)) {
        MainLog()->Log("Bookmarks - Error running SQL, command: %s", sql.c_str());
        return false;
    }
    if (!MarkUpdated(GetFullPath(callId), callId)) {
        MainLog()->Log("Bookmarks - Error marking file as up to date");
        return false;
    }
    return true;
}

// The comment is free text, so it is bound as a parameter; a quote in it would end the literal if
// it were pasted into the SQL. As with the bookmarks flag, the row's file times are brought up to
// date afterwards.
bool ZelCallsDatabase::SetComment(uint64_t callId, const std::string& comment) {
    static const char* const kUpdate = "UPDATE [calls] SET [comment]=? WHERE [call_id]=?;";
    auto statement = NewStatement(GetConnection());
    if (!statement || !ExecBound(*statement, kUpdate, {comment, std::to_string(callId)})) {
        MainLog()->Log("Bookmarks - Error running SQL, command: %s", kUpdate);
        return false;
    }
    if (!MarkUpdated(GetFullPath(callId), callId)) {
        MainLog()->Log("Bookmarks - Error. Could not mark file as up to date");
        return false;
    }
    return true;
}

// Writes one scored page to the database: its card is updated or inserted, its answers replaced,
// and the call's score text renewed. The recording must already hold the scored pages, because
// that text covers all pages and is read back from the file. A failure at any step leaves the
// card, answers and call row as they were.
bool ZelCallsDatabase::UpdateScore(uint64_t callId, const ZelScoreForm& page) {
    auto statement = NewStatement(GetConnection());
    if (!statement) {
        MainLog()->Log("DB Scores - Error starting SQl transaction.\n");
        return false;
    }
    // Every return before the commit rolls the savepoint back.
    SqlTransaction savepoint = SqlTransaction::Savepoint(*statement, "DB_update_score");
    if (!savepoint.Started()) {
        MainLog()->Log("DB Scores - Error starting SQl transaction.\n");
        return false;
    }
    // Always returns false, so that a failing step can log and leave in one line.
    auto failed = [&](const std::string& sql) {
        MainLog()->Log("DB Scores - Error executing SQL command. sql: %s\n", sql.c_str());
        return false;
    };

    const std::string id = std::to_string(callId);
    static const char* const kFind =
        "SELECT [score_card_id] FROM [score_cards] WHERE [call_id]=? AND [title]=?;";
    // Lookups use a statement of their own, apart from the one that carries the savepoint and the
    // writes.
    auto query = NewStatement(GetConnection());
    std::string cardId;
    if (!query) {
        MainLog()->Log("DB Scores - Error running SQL, command: %s", kFind);
        return false;
    }
    // A card is known by its call and title. If cardId stays empty, the code below inserts a new
    // card.
    QueryText(*query, kFind, {id, page.GetTitle()}, 32, cardId);

    char score[32];
    char percentage[32];
    // Three decimals for both columns: 7.5 points out of 10 give "7.500" and "75.000".
    std::snprintf(score, sizeof score, "%0.3f", static_cast<double>(zelscore::ScorePoints(page)));
    std::snprintf(percentage, sizeof percentage, "%0.3f",
                  static_cast<double>(calls_index::ScorePercentage(page)));
    // The columns common to both statements, in their order. The update appends the card id for
    // its WHERE, the insert puts the call id in front.
    const std::vector<std::string> card = {page.GetTitle(),
                                           TimestampText(UtcTimestamp(page.GetScoringTime())),
                                           page.GetScoredBy(), score, percentage};
    if (!cardId.empty()) {
        static const char* const kUpdateCard =
            "UPDATE [score_cards] SET [title]=?,[date_scored]=?,[scored_by]=?,[score]=?,"
            "[score_pct]=? WHERE [score_card_id]=?;";
        std::vector<std::string> values = card;
        values.push_back(cardId);
        if (!ExecBound(*statement, kUpdateCard, values))
            return failed(kUpdateCard);
        // The old answers go before the new ones are added below; otherwise each rescoring would
        // leave a second set on the card.
        const std::string clear =
            Fill("DELETE FROM [score_card_items] WHERE [score_card_id]='{{score_card_id}}';",
                 "score_card_id", cardId);
        if (!Exec(*statement, clear))
            return failed(clear);
    } else {
        static const char* const kInsertCard =
            "INSERT INTO [score_cards]([call_id],[title],[date_scored],[scored_by],[score],"
            "[score_pct]) VALUES(?,?,?,?,?,?);";
        std::vector<std::string> values = {id};
        values.insert(values.end(), card.begin(), card.end());
        if (!ExecBound(*statement, kInsertCard, values))
            return failed(kInsertCard);
        // SQLite keeps this id per connection, so another statement may ask for it, but it has to
        // happen before the answers are inserted, as each of them would change it.
        if (!QueryText(*query, "SELECT last_insert_rowid();", {}, 32, cardId))
            return failed("SELECT last_insert_rowid();");
    }
    static const char* const kInsertItem =
        "INSERT INTO [score_card_items]([score_card_id],[question],[question_type],[answer],"
        "[weight]) VALUES(?,?,?,?,?);";
    for (const auto& question : page.GetQuestions()) {
        // An unanswered question gets no row, so a card may have fewer items than its page has
        // questions.
        if (!question->IsAnswered())
            continue;
        if (!ExecBound(
                *statement, kInsertItem,
                {cardId, question->GetText(), std::to_string(question->GetType()),
                 std::to_string(question->GetAnswer()), std::to_string(question->GetWeight())}))
            return failed(kInsertItem);
    }

    const std::string path = GetFullPath(callId);
    std::string scoreText;
    try {
        ZelFile recording;
        zelscore::ScorePages pages;
        // The throw sends a file that does not open, or has no readable pages, down the same path
        // as an exception from reading it: one log line, and the savepoint undoes the card.
        if (path.empty() || !recording.Open(path) || !zelscore::LoadScorePages(recording, pages))
            throw std::runtime_error("unreadable");
        scoreText = ScoreText(pages);
    } catch (const std::exception&) {
        MainLog()->Log("DB Scores - Error while reading file: %s\n", path.c_str());
        return false;
    }
    // A scored call is also marked important.
    static const char* const kSetScore =
        "UPDATE [calls] SET [important]=1,[has_score]=1,[score]=? WHERE [call_id]=?;";
    if (!ExecBound(*statement, kSetScore, {scoreText, id}))
        return failed(kSetScore);
    if (!savepoint.Commit())
        return failed("END TRANSACTION;");
    // Comes after the commit and its result is ignored: the scores stand even if the file times
    // could not be renewed.
    MarkUpdated(path, callId);
    return true;
}

// Copies the file's present modification and creation times into the row and sets last_seen to
// now. The caller must have finished writing the file, since later changes would give it times the
// row does not have.
bool ZelCallsDatabase::MarkUpdated(const std::string& path, uint64_t callId) {
    DirScanner::EntryData entry;
    try {
        ZelFile recording;
        // The recording is opened only to see that it can be; the times come from the directory
        // entry.
        if (!recording.Open(path) || !DirScanner::ReadEntryData(path, entry))
            throw std::runtime_error("unreadable");
    } catch (const std::exception&) {
        MainLog()->Log("Mark Updated - Exception while opening zel file");
        return false;
    }
    std::string sql =
        "UPDATE [calls] SET [file_modified_date]='{{modified_date}}',[file_create_date]='{{"
        "create_date}}',[last_seen]='{{now}}' WHERE [call_id]='{{call_id}}';";
    // The entry's times are in file-time form and need their own conversion, while time() gives
    // seconds for UtcTimestamp. The filled-in values are timestamps and digits, so quoting them in
    // the text is enough.
    sql = Fill(sql, "modified_date", TimestampText(TimestampFromFileTime(entry.lastWriteTime)));
    sql = Fill(sql, "create_date", TimestampText(TimestampFromFileTime(entry.creationTime)));
    sql = Fill(sql, "now", TimestampText(UtcTimestamp(time(nullptr))));
    sql = Fill(sql, "call_id", std::to_string(callId));
    auto statement = NewStatement(GetConnection());
    if (!statement || !Exec(*statement, sql)) {
        MainLog()->Log("Mark Updated - Error running SQL, command: %s", sql.c_str());
        return false;
    }
    return true;
}

// The folder is normalised the way SelectRowFolder does it before its lookup; the file name is
// compared as given. Returns 0 when the call is not found or the query fails.
uint64_t ZelCallsDatabase::GetCallID(const std::string& path) {
    static const char* const kFind =
        "SELECT [calls].[call_id] FROM [calls] INNER JOIN [folders] ON "
        "[calls].[folder_id]=[folders].[folder_id] WHERE [folders].[path]=? AND "
        "[calls].[file_name]=?;";
    auto statement = NewStatement(GetConnection());
    std::string id;
    if (!statement || !QueryText(*statement, kFind,
                                 {NormaliseFolderPath(FolderPart(path)), NamePart(path)}, 32, id))
        return 0;
    return std::strtoull(id.c_str(), nullptr, 10);
}

// Joins the folder's path and the file name with a slash: "/calls" and "a.zel" give
// "/calls/a.zel". An unknown id, or a call whose folder row is gone, gives an empty text and a log
// line.
std::string ZelCallsDatabase::GetFullPath(uint64_t callId) {
    const std::string sql = Fill(
        "SELECT ([folders].[path] || '/' || [calls].[file_name]) AS [full_path] FROM [calls] "
        "INNER JOIN [folders] ON [calls].[folder_id]=[folders].[folder_id] WHERE "
        "[call_id]='{{call_id}}';",
        "call_id", std::to_string(callId));
    auto statement = NewStatement(GetConnection());
    std::string path;
    if (!statement || !QueryText(*statement, sql, {}, kFullPathBytes, path)) {
        MainLog()->Log("ZelCache - *** ERROR *** Error while file name. SQL: '%s'.\n", sql.c_str());
        return {};
    }
    return path;
}

// Creates a temporary table with the full path of each call whose id is in `inputTable` and
// returns its name, "file_list_sel" for "sel". The input table needs a single column, as SQLite's
// IN requires, and its name goes into the SQL unquoted, so it must be a plain identifier. The new
// table lives as long as the connection unless dropped.
std::string ZelCallsDatabase::MakeFileList(const std::string& inputTable) {
    const std::string output = "file_list_" + inputTable;
    const std::string sql =
        Fill(Fill("CREATE TEMP TABLE {{output_table}} AS SELECT ([folders].[path] || '/' || "
                  "[calls].[file_name]) AS [file_name] FROM ([calls] INNER JOIN [folders] ON "
                  "[calls].[folder_id]=[folders].[folder_id]) WHERE [calls].[call_id] IN "
                  "{{input_table}};",
                  "output_table", output),
             "input_table", inputTable);
    auto statement = NewStatement(GetConnection());
    if (!statement || !Exec(*statement, sql)) {
        MainLog()->Log("ZelCache - *** ERROR *** SQL: %s'.\n", sql.c_str());
        // Also removes a table of that name left by an earlier call, so that a later attempt can
        // create it.
        if (statement)
            Exec(*statement, "DROP TABLE IF EXISTS " + output + ";");
        return {};
    }
    return output;
}

std::unordered_map<std::string, char> ZelCallsDatabase::GetDirections(
    const std::string& inputTable) {
    // One text a row: the direction's letter ('-' for none), then the full path.
    const std::string sql = Fill(
        "SELECT (COALESCE([calls].[direction],'-') || [folders].[path] || '/' || "
        "[calls].[file_name]) FROM ([calls] INNER JOIN [folders] ON "
        "[calls].[folder_id]=[folders].[folder_id]) WHERE [calls].[call_id] IN "
        "{{input_table}};",
        "input_table", inputTable);
    std::unordered_map<std::string, char> directions;
    auto statement = NewStatement(GetConnection());
    if (!statement || !ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement))) {
        MainLog()->Log("ZelCache - *** ERROR *** SQL: %s'.\n", sql.c_str());
        return directions;
    }
    std::string text;
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle())))
        if (ODBCClient::GetText(*statement, kFullPathBytes, text) && text.size() > 1)
            directions[text.substr(1)] = text[0] == 'I' || text[0] == 'O' ? text[0] : 0;
    return directions;
}

// `condition` is SQL text placed after WHERE as it stands; an empty one selects every folder. A
// failure throws, so a caller cannot take a broken query for an empty list.
std::vector<std::string> ZelCallsDatabase::GetFoldersList(const std::string& condition) {
    std::string sql = "SELECT [path] FROM [folders]";
    if (!condition.empty())
        sql += " WHERE " + condition;
    auto statement = NewStatement(GetConnection());
    if (!statement || !ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)))
        throw std::runtime_error("Query failed");
    std::vector<std::string> paths;
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement->Handle());
        // The end of the rows is told apart from a fetch error, which would otherwise pass for a
        // shorter list.
        if (rc == SQL_NO_DATA)
            break;
        std::string path;
        if (!ODBCClient::Succeeded(rc) || !ODBCClient::GetText(*statement, kPathBytes, path))
            throw std::runtime_error("GetData() failed");
        paths.push_back(std::move(path));
    }
    // Sorted here and not by the query, since the order wanted is not the plain order of the text.
    calls_index::SortFolderPaths(paths);
    return paths;
}

// `time` is in seconds since 1970 and is stored as UTC text. Inside this method the parameter
// hides the C function of that name.
bool ZelCallsDatabase::UpdateFolderScanTime(uint64_t folderId, int64_t time) {
    const std::string sql =
        Fill(Fill("UPDATE [folders] SET [last_scan] = '{{last_scan}}' WHERE  [folder_id] = "
                  "'{{folder_id}}'",
                  "last_scan", TimestampText(UtcTimestamp(time))),
             "folder_id", std::to_string(folderId));
    auto statement = NewStatement(GetConnection());
    if (!statement || !Exec(*statement, sql)) {
        MainLog()->Log("ZelCache - *** ERROR *** Error updating folders. SQL: %s.\n", sql.c_str());
        return false;
    }
    return true;
}
