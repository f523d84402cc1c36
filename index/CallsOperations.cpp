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
#include "index/SqlTimestamps.h"
#include "index/ZelCallsDatabase.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScoreArithmetic.h"
#include "scoring/ZelScorePages.h"

namespace calls_index {

float ScorePercentage(const ZelScoreForm& page) {
    return zelscore::ScoreRatio(page) * 100.0f;
}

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

uint32_t PassHash(const std::string& passPhrase) {
    uint32_t h = 0;
    for (const char c : passPhrase) {
        const auto value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h ^= value + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

void SortFolderPaths(std::vector<std::string>& paths) {
    // A separator sorts before every other character, so "a/b" comes right after "a" and before
    // "a b" or "a-b".
    auto key = [](const std::string& path) {
        std::string k = path;
        std::replace(k.begin(), k.end(), '/', '\x01');
        return k;
    };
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

std::string FolderPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The [direction] column's values.
constexpr const char* kDirectionColumnIncoming = "I";
constexpr const char* kDirectionColumnOutgoing = "O";
// The digits that may begin an outside line when the index splits a number.
constexpr const char* kDialOutDigits = "89";

bool HasTopLevelNumberPlanRule(const DirectionRuleList& rules) {
    return std::any_of(rules.begin(), rules.end(), [](const DirectionRule& rule) {
        return rule.kind == kRuleNumberPlanParses || rule.kind == kRuleNumberPlanOutgoing;
    });
}

}  // namespace

bool ZelCallsDatabase::AddCallFromFile(const std::string& path) {
    DirScanner::EntryData entry;
    if (!DirScanner::ReadEntryData(path, entry)) {
        MainLog()->Log("Table calls: *** ERROR *** Could not load file '%s'.\n", path.c_str());
        return false;
    }
    ZelFile recording;
    try {
        if (!recording.Open(path)) {
            if (recording.IsEncrypted())
                MainLog()->Log(
                    "ZelCache - ### WARNING ### Error loading Zel file '%s', file is encrypted.\n",
                    path.c_str());
            else
                MainLog()->Log("ZelCache - ### WARNING ### Error loading Zel file '%s'.\n",
                               path.c_str());
            return false;
        }
        return InsertCallRow(recording);
    } catch (const ZelFile::Exception&) {
        MainLog()->Log("ZelCache - ### WARNING ### Error loading Zel file '%s'.\n", path.c_str());
    } catch (const std::exception&) {
        MainLog()->Log("Table calls: *** ERROR *** Could not load file '%s'.\n", path.c_str());
    }
    return false;
}

bool ZelCallsDatabase::InsertCallRow(ZelFile& recording) {
    const std::string path = recording.GetPath();
    if (path.empty() || !SelectRowFolder(path))
        return false;

    Table_calls& calls = *CallsTable();
    for (const auto& field : calls.RowSet().GetFields())
        field->buffer->SetNull();
    calls.file_name.Set(NamePart(path));
    calls.folder_id.Set(m_currentFolderId);

    DirScanner::EntryData entry;
    if (DirScanner::ReadEntryData(path, entry)) {
        calls.file_create_date.Set(TimestampFromFileTime(entry.creationTime));
        calls.file_modified_date.Set(TimestampFromFileTime(entry.lastWriteTime));
    } else {
        MainLog()->Log(
            "Table calls: Error: '%s'. Could not get file times. Values stay NULL, file: '%s'.\n",
            "stat failed", path.c_str());
    }

    if (!SelectRowExtension(recording.GetTerminalID()))
        return false;
    calls.ring_duration.Set(recording.GetRingTime());
    SetRowNumberPlan(SetRowDirection(recording));
    SetRowFlags(recording);

    const bool hasScoreChunk = recording.FindChunk(zelchunk::kScorePages) != nullptr;
    zelscore::ScorePages pages;
    const bool pagesRead = hasScoreChunk && zelscore::LoadScorePages(recording, pages);
    calls.has_score.Set(!pages.empty());
    if (!pages.empty())
        calls.score.Set(ScoreText(pages));

    if (!calls.InsertRow()) {
        MainLog()->Log("ZelReport - *** ERROR *** Error saving record for file %s.\n",
                       path.c_str());
        return false;
    }
    if (!hasScoreChunk)
        return true;
    if (!pagesRead) {
        MainLog()->Log(
            "ZelReport - ### WARNING ### Error opening file %s while scanning score "
            "data.\n",
            path.c_str());
        return false;
    }
    if (pages.empty())
        return true;
    return InsertScoreCards(path, pages);
}

bool ZelCallsDatabase::SelectRowFolder(const std::string& path) {
    const std::string folder = NormaliseFolderPath(FolderPart(path));
    if (m_currentFolderId != 0 && folder == m_currentFolderPath)
        return true;
    m_currentFolderId = 0;
    m_currentFolderPath.clear();
    const uint64_t id = GetFolderID(folder);
    if (id == 0)
        return false;
    m_currentFolderId = id;
    m_currentFolderPath = folder;
    UpdateFolderScanTime(id, time(nullptr));
    return true;
}

bool ZelCallsDatabase::SelectRowExtension(const std::string& terminalId) {
    if (m_currentExtensionId == 0 || terminalId != m_currentExtensionName) {
        m_currentExtensionId = GetExtensionID(terminalId);
        m_currentExtensionName = m_currentExtensionId != 0 ? terminalId : std::string();
    }
    return m_currentExtensionId != 0;
}

std::string ZelCallsDatabase::SetRowDirection(ZelFile& recording) {
    Table_calls& calls = *CallsTable();
    if (m_directionRules.empty()) {
        GlobalDirectionRules::InstallDefaultsIfEmpty();
        m_directionRules = GlobalDirectionRules::Copy();
    }
    std::string callerId = recording.GetCallerID();
    const int callType = static_cast<int>(recording.GetCallType());
    const int direction = ClassifyDirection(m_directionRules, callerId, callType);
    if (IsIncomingCallType(direction)) {
        calls.direction.Set(kDirectionColumnIncoming);
        if (!IsIncomingCallType(callType))
            MainLog()->Log("Call direction mismatch: outgoing CID: %s, CallType: %d",
                           callerId.c_str(), callType);
    } else if (IsOutgoingCallType(direction)) {
        calls.direction.Set(kDirectionColumnOutgoing);
        if (!IsOutgoingCallType(callType))
            MainLog()->Log("Call direction mismatch: incoming CID: %s, CallType: %d",
                           callerId.c_str(), callType);
    }
    if (!callerId.empty() && (callerId[0] == '<' || callerId[0] == '>'))
        callerId.erase(0, 1);
    calls.callerid.Set(callerId);

    // Numbers long enough to be outside lines that the rules left open.
    if (calls.direction.IsNull() && callerId.size() >= 7) {
        if (recording.GetRingTime() > 0 || IsIncomingCallType(callType))
            calls.direction.Set(kDirectionColumnIncoming);
        else if (IsOutgoingCallType(callType))
            calls.direction.Set(kDirectionColumnOutgoing);
    }
    return callerId;
}

void ZelCallsDatabase::SetRowNumberPlan(const std::string& callerId) {
    if (!HasTopLevelNumberPlanRule(m_directionRules))
        return;
    NumberPlanParts parts;
    if (ParseNumberPlan(callerId, kDialOutDigits, parts)) {
        Table_calls& calls = *CallsTable();
        calls.dialledid.Set(parts.leadingPart);
        calls.area_code.Set(parts.areaCode);
    }
}

void ZelCallsDatabase::SetRowFlags(ZelFile& recording) {
    Table_calls& calls = *CallsTable();
    calls.date_time.Set(LocalTimestamp(recording.GetTime()));
    calls.important.Set(recording.GetImportant() != 0);
    const bool encrypted = recording.IsEncrypted();
    calls.encrypted.Set(encrypted);
    calls.silenced.Set(recording.IsSilenced());
    calls.complete.Set(!recording.IsIncomplete());
    if (encrypted)
        calls.pass_hash.Set(PassHash(recording.GetReadPassPhrase()));

    std::vector<Bookmark> bookmarks;
    recording.GetBookmarks(bookmarks);
    calls.bookmarks.Set(!bookmarks.empty());
    calls.duration.Set(recording.GetDuration());
    calls.comment.Set(recording.GetComment());
    calls.extension_id.Set(m_currentExtensionId);
    calls.read_status.Set(0);
    calls.last_seen.Set(UtcTimestamp(time(nullptr)));
    calls.system.Set(recording.GetSystem());
}

bool ZelCallsDatabase::InsertScoreCards(const std::string& path,
                                        const std::vector<ZelScoreFormPtr>& pages) {
    Table_calls& calls = *CallsTable();
    // The new call row must exist before its cards can refer to it.
    uint64_t callId = 0;
    if (!calls.InsertFlushBulk() || !calls.GetLastInsertId(callId)) {
        MainLog()->Log("ZelReport - *** ERROR *** Error saving record for file %s.\n",
                       path.c_str());
        return false;
    }
    Table_score_cards& cards = *ScoreCardsTable();
    Table_score_card_items& items = *ScoreCardItemsTable();
    if (!items.PrepareInsertOrUpdateBulk(32)) {
        MainLog()->Log("ZelReport - *** ERROR *** Failed to prepare for insert.\n");
        return false;
    }
    for (const auto& page : pages) {
        cards.score_card_id.SetNull();
        cards.call_id.Set(callId);
        cards.title.Set(page->GetTitle());
        cards.date_scored.Set(UtcTimestamp(page->GetScoringTime()));
        cards.scored_by.Set(page->GetScoredBy());
        cards.score.Set(zelscore::ScorePoints(*page));
        cards.score_pct.Set(calls_index::ScorePercentage(*page));
        uint64_t cardId = 0;
        if (!cards.InsertRow() || !cards.GetLastInsertId(cardId)) {
            MainLog()->Log(
                "ZelReport - ### WARNING ### Error insert score data in report database.\n");
            continue;
        }
        for (const auto& question : page->GetQuestions()) {
            if (!question->IsAnswered())
                continue;
            items.scitem_id.SetNull();
            items.score_card_id.Set(cardId);
            items.question.Set(question->GetText());
            items.question_type.Set(question->GetType());
            items.answer.Set(question->GetAnswer());
            items.weight.Set(question->GetWeight());
            if (!items.InsertRow())
                MainLog()->Log(
                    "ZelReport - ### WARNING ### Error insert score data in report database.\n");
        }
    }
    const bool flushed = items.InsertFlushBulk();
    items.RowSet().Close();
    if (!flushed)
        MainLog()->Log("ZelReport - ### WARNING ### Error insert score data in report database.\n");
    return true;
}

bool ZelCallsDatabase::UpdateCallFromFile(const std::string& path, uint64_t callId,
                                          ODBCClient::Statement& statement,
                                          const SQL_TIMESTAMP_STRUCT& modified) {
    static const char* const kUpdate =
        "UPDATE [calls] SET [important]=?,[encrypted]=?,[silenced]=?,[has_score]=?,[comment]=?,"
        "[file_modified_date]=?,[last_seen]=?,[read_status]=?,[pass_hash]=?,[score]=? WHERE "
        "[call_id]=?;";
    std::vector<std::string> values;
    try {
        ZelFile recording;
        if (!recording.Open(path)) {
            MainLog()->Log("ZelCache - *** ERROR *** while opening file for update: %s'.\n",
                           path.c_str());
            return false;
        }
        const bool encrypted = recording.IsEncrypted();
        zelscore::ScorePages pages;
        const bool hasScore = recording.FindChunk(zelchunk::kScorePages) != nullptr;
        if (hasScore)
            zelscore::LoadScorePages(recording, pages);
        values = {recording.GetImportant() != 0 ? "1" : "0",
                  encrypted ? "1" : "0",
                  recording.IsSilenced() ? "1" : "0",
                  hasScore ? "1" : "0",
                  recording.GetComment(),
                  TimestampText(modified),
                  TimestampText(UtcTimestamp(time(nullptr))),
                  "0",
                  encrypted ? std::to_string(PassHash(recording.GetReadPassPhrase())) : "",
                  ScoreText(pages),
                  std::to_string(callId)};
    } catch (const std::exception& error) {
        if (*error.what())
            MainLog()->Log("ZelCache - *** ERROR *** Exception '%s' while updating file: %s'.\n",
                           error.what(), path.c_str());
        else
            MainLog()->Log("ZelCache - *** ERROR *** Exception while updating file: %s'.\n",
                           path.c_str());
        return false;
    }
    if (!ExecBound(statement, kUpdate, values)) {
        MainLog()->Log("ZelCache - *** ERROR *** Error while updating file. SQL: %s'.\n", kUpdate);
        return false;
    }
    MainLog()->Log("ZelCache - Updated file: %s'.\n", path.c_str());
    return true;
}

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
    auto failed = [&](const std::string& sql) {
        MainLog()->Log("DB Scores - Error executing SQL command. sql: %s\n", sql.c_str());
        return false;
    };

    const std::string id = std::to_string(callId);
    static const char* const kFind =
        "SELECT [score_card_id] FROM [score_cards] WHERE [call_id]=? AND [title]=?;";
    auto query = NewStatement(GetConnection());
    std::string cardId;
    if (!query) {
        MainLog()->Log("DB Scores - Error running SQL, command: %s", kFind);
        return false;
    }
    QueryText(*query, kFind, {id, page.GetTitle()}, 32, cardId);

    char score[32];
    char percentage[32];
    std::snprintf(score, sizeof score, "%0.3f", static_cast<double>(zelscore::ScorePoints(page)));
    std::snprintf(percentage, sizeof percentage, "%0.3f",
                  static_cast<double>(calls_index::ScorePercentage(page)));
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
        if (!QueryText(*query, "SELECT last_insert_rowid();", {}, 32, cardId))
            return failed("SELECT last_insert_rowid();");
    }
    static const char* const kInsertItem =
        "INSERT INTO [score_card_items]([score_card_id],[question],[question_type],[answer],"
        "[weight]) VALUES(?,?,?,?,?);";
    for (const auto& question : page.GetQuestions()) {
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
        if (path.empty() || !recording.Open(path) || !zelscore::LoadScorePages(recording, pages))
            throw std::runtime_error("unreadable");
        scoreText = ScoreText(pages);
    } catch (const std::exception&) {
        MainLog()->Log("DB Scores - Error while reading file: %s\n", path.c_str());
        return false;
    }
    static const char* const kSetScore =
        "UPDATE [calls] SET [important]=1,[has_score]=1,[score]=? WHERE [call_id]=?;";
    if (!ExecBound(*statement, kSetScore, {scoreText, id}))
        return failed(kSetScore);
    if (!savepoint.Commit())
        return failed("END TRANSACTION;");
    MarkUpdated(path, callId);
    return true;
}

bool ZelCallsDatabase::MarkUpdated(const std::string& path, uint64_t callId) {
    DirScanner::EntryData entry;
    try {
        ZelFile recording;
        if (!recording.Open(path) || !DirScanner::ReadEntryData(path, entry))
            throw std::runtime_error("unreadable");
    } catch (const std::exception&) {
        MainLog()->Log("Mark Updated - Exception while opening zel file");
        return false;
    }
    std::string sql =
        "UPDATE [calls] SET [file_modified_date]='{{modified_date}}',[file_create_date]='{{"
        "create_date}}',[last_seen]='{{now}}' WHERE [call_id]='{{call_id}}';";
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
        if (statement)
            Exec(*statement, "DROP TABLE IF EXISTS " + output + ";");
        return {};
    }
    return output;
}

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
        if (rc == SQL_NO_DATA)
            break;
        std::string path;
        if (!ODBCClient::Succeeded(rc) || !ODBCClient::GetText(*statement, kPathBytes, path))
            throw std::runtime_error("GetData() failed");
        paths.push_back(std::move(path));
    }
    calls_index::SortFolderPaths(paths);
    return paths;
}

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
