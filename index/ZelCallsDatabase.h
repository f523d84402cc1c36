#pragma once

#include <sql.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <vector>

#include "db/ZelDatabase.h"
#include "direction/DirectionRules.h"
#include "scoring/ZelScoreForm.h"

class NewCallsWriter;
struct RecordingFacts;
class ZelFile;

// The calls index: one row per recording file in [calls], with the folders and extensions it
// refers to, score cards, and the schema version values in [info].
class ZelCallsDatabase : public ZelDatabase {
public:
    class Table_info;
    class Table_params;
    class Table_calls;
    class Table_folders;
    class Table_extensions;
    class Table_score_cards;
    class Table_score_card_items;

    // Longest folder path and file name kept, in bytes with the closing zero: whatever the
    // system can open (PATH_MAX, NAME_MAX), so that paths are always stored whole.
    static constexpr size_t kPathBytes = 4096;
    static constexpr size_t kNameBytes = 256;
    static constexpr size_t kFullPathBytes = kPathBytes + kNameBytes;

    ZelCallsDatabase();
    ~ZelCallsDatabase() override;

    // Connects when not connected (throws std::exception "could not connect to database"),
    // then creates whatever tables are missing. Creation failures are only logged.
    bool Open(const std::string& path = {});
    bool Open(const DatabaseLocation& location);
    bool CreateTables();
    // The server lock that one instance at a time holds while it creates the tables.
    static constexpr long long kSchemaLockKey = 0x536F6E6E6579LL;
    // Drops and creates every table again.
    bool Recreate();

    // The folder's id, added when new; 0 when it cannot be had.
    uint64_t GetFolderID(const std::string& path);
    uint64_t AddFolder(const std::string& path);
    uint64_t GetExtensionID(const std::string& name);
    uint64_t AddExtension(const std::string& name, const std::string& comment);

    std::string GetDefaultPath() const override;

    // Call rows from recordings. Failures are logged and give false; none of these throws.
    bool AddCallFromFile(const std::string& path);
    // Writes the open recording's row (throws what reading the recording throws).
    bool InsertCallRow(ZelFile& recording);
    bool UpdateCallFromFile(const std::string& path, uint64_t callId,
                            ODBCClient::Statement& statement, const SQL_TIMESTAMP_STRUCT& modified);

    // Mirrors of changes the program made to a recording; each marks the row up to date.
    bool SetBookmarksFlag(uint64_t callId, bool hasBookmarks);
    bool SetComment(uint64_t callId, const std::string& comment);
    // Stores the page as the call's score card for its title; the database is unchanged when it
    // fails.
    bool UpdateScore(uint64_t callId, const ZelScoreForm& page);
    bool MarkUpdated(const std::string& path, uint64_t callId);

    // 0 when the file has no row.
    uint64_t GetCallID(const std::string& path);
    // Empty when the call has no row.
    std::string GetFullPath(uint64_t callId);
    // A temporary table of the full paths of the calls whose ids the input table holds; its
    // name, or empty on failure. Table names are the program's own.
    std::string MakeFileList(const std::string& inputTable);
    // The [direction] of the calls whose ids the input table holds, by full path: 'I', 'O', or 0
    // for none. Empty when the query fails.
    std::unordered_map<std::string, char> GetDirections(const std::string& inputTable);
    // Folder paths, a folder before its subfolders; throws std::runtime_error.
    std::vector<std::string> GetFoldersList(const std::string& condition = {});
    bool UpdateFolderScanTime(uint64_t folderId, int64_t time);

    // The form folder paths are stored in: absolute, normal, no trailing separator.
    static std::string NormaliseFolderPath(const std::string& path);

    const std::shared_ptr<Table_info>& InfoTable() const { return m_info; }
    const std::shared_ptr<Table_params>& ParamsTable() const { return m_params; }
    const std::shared_ptr<Table_calls>& CallsTable() const { return m_calls; }
    const std::shared_ptr<Table_folders>& FoldersTable() const { return m_folders; }
    const std::shared_ptr<Table_extensions>& ExtensionsTable() const { return m_extensions; }
    const std::shared_ptr<Table_score_cards>& ScoreCardsTable() const { return m_scoreCards; }
    const std::shared_ptr<Table_score_card_items>& ScoreCardItemsTable() const {
        return m_scoreCardItems;
    }

protected:
    // New rows of a pass: from BeginNewCalls to FinishNewCalls they are written a block of
    // `rows` at a time, their score cards after their block. False when that cannot start.
    bool BeginNewCalls(size_t rows);
    bool FinishNewCalls();
    // The rules new rows are classified by, the default rules when none were taken yet.
    const DirectionRuleList& RulesForNewRows();
    // The row of a recording read for insertion (recording_facts::ReadForInsert), or the log
    // line of why it could not be read.
    bool WriteNewCall(const RecordingFacts& facts);
    // The row of a recording read for an update (recording_facts::ReadForUpdate); `run` runs
    // the UPDATE with its values.
    bool WriteUpdate(const RecordingFacts& facts, uint64_t callId,
                     const SQL_TIMESTAMP_STRUCT& modified,
                     const std::function<bool(const std::vector<std::string>&)>& run);
    static const char* const kUpdateCallSql;

    // Folder and extension ids looked up before, and those of the last row written. Rows are
    // only ever added, except by a rebuild or a pass that deletes folders, which forget them.
    void ForgetCachedIds();

    bool OpenTables() override;
    void CloseTables() override;

    // The folder and extension last looked up while inserting rows.
    uint64_t m_currentFolderId = 0;
    std::string m_currentFolderPath;
    std::string m_currentFolderWritten;  // m_currentFolderPath as the file's path gave it
    uint64_t m_currentExtensionId = 0;
    std::string m_currentExtensionName;
    // This database's copy of the direction rules, taken at the start of every full scan.
    DirectionRuleList m_directionRules;

private:
    bool CreateMissingTables();
    // Columns added since the first indexes were made, added to an index that lacks them.
    bool AddMissingColumns();
    // On a server: whether every table, the triggers that number their rows and the newest
    // column are there already.
    bool ServerSchemaIsComplete();
    // Fills the [calls] row buffer from what was read and writes it.
    bool WriteCallRow(const RecordingFacts& facts);
    bool SelectRowFolder(const std::string& path);
    bool SelectRowExtension(const std::string& terminalId);

    uint64_t LookUpFolderID(const std::string& normal);
    uint64_t LookUpExtensionID(const std::string& name);

    // Set from BeginNewCalls to FinishNewCalls.
    std::unique_ptr<NewCallsWriter> m_newCalls;
    // [last_seen] of the rows written within one second.
    int64_t m_lastSeenSecond = -1;
    SQL_TIMESTAMP_STRUCT m_lastSeen{};

    std::mutex m_idCacheLock;
    std::unordered_map<std::string, uint64_t> m_folderIds;
    std::unordered_map<std::string, uint64_t> m_extensionIds;

    std::shared_ptr<Table_info> m_info;
    std::shared_ptr<Table_params> m_params;
    std::shared_ptr<Table_calls> m_calls;
    std::shared_ptr<Table_folders> m_folders;
    std::shared_ptr<Table_extensions> m_extensions;
    std::shared_ptr<Table_score_cards> m_scoreCards;
    std::shared_ptr<Table_score_card_items> m_scoreCardItems;
};
