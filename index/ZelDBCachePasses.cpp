// The scans of the index service and the set-based passes that bring [calls] in step with the
// files gathered into [scanner].

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "core/QmLogger.h"
#include "db/ODBCRowSet.h"
#include "db/SqlRun.h"
#include "db/SqlTransaction.h"
#include "direction/DirectionRules.h"
#include "index/CallsTables.h"
#include "index/RecordingFacts.h"
#include "index/RecordingReadAhead.h"
#include "index/SqlTimestamps.h"
#include "index/ZelDBCache.h"

namespace {

constexpr size_t kPassBlockRows = 2000;
// Paths are fetched in smaller blocks than rows are written: a block of 2000 paths of the longest
// length Linux allows held 8 MiB, a quarter of the indexer's memory, for no gain in speed.
constexpr size_t kPathBlockRows = 256;
// Recordings read ahead of the writer on a server: about what is read while a block is sent.
constexpr size_t kServerReadAhead = 2048;

using sqlrun::Exec;
using sqlrun::NewStatement;

// The buffer holds just the short formatted part; the text is appended outside it, so a long path
// is not cut.
std::string Format(const char* format, unsigned counter, const std::string& text = {}) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, counter);
    return buffer + text;
}

// Rows the statement's last INSERT, UPDATE or DELETE touched.
uint64_t RowCount(ODBCClient::Statement& statement) {
    // The count belongs to the last command run on this statement. A driver that does not know it
    // reports a negative number, which is taken as 0.
    SQLLEN rows = 0;
    if (!ODBCClient::Succeeded(SQLRowCount(statement.Handle(), &rows)) || rows < 0)
        return 0;
    return static_cast<uint64_t>(rows);
}

// A larger page cache while a pass writes many rows: the pages of the [calls] indexes then stay
// in memory instead of going out to the write-ahead log and back. The size before comes back.
// SQLite only.
class LargerPageCache {
public:
    explicit LargerPageCache(const ODBCClient::ConnectionPtr& connection)
        : m_statement(NewStatement(connection)) {
        if (!connection)
            return;
        std::string previous;
        if (!m_statement ||
            !sqlrun::QueryText(*m_statement, "PRAGMA cache_size;", {}, 32, previous))
            return;
        try {
            m_previous = std::stoll(previous);
        } catch (const std::exception&) {
            return;
        }
        m_set = Exec(*m_statement, "PRAGMA cache_size=-4096;");
    }
    ~LargerPageCache() {
        if (m_set)
            Exec(*m_statement, "PRAGMA cache_size=" + std::to_string(m_previous) + ";");
    }
    LargerPageCache(const LargerPageCache&) = delete;
    LargerPageCache& operator=(const LargerPageCache&) = delete;

private:
    ODBCClient::StatementPtr m_statement;
    long long m_previous = 0;
    bool m_set = false;
};

// The secondary indexes of [calls] dropped while a pass fills an empty table and made again, as
// they were, before it commits: one sort of every row costs far less than keeping four indexes
// in step row by row. Only plain indexes are dropped, so making them again cannot fail on a
// constraint. Nothing is dropped when they cannot be listed; the transaction that drops them
// rolls back whole when they cannot be made again, so an index is never left without them.
class DeferredCallIndexes {
public:
    explicit DeferredCallIndexes(const ODBCClient::ConnectionPtr& connection)
        : m_statement(NewStatement(connection)) {
        static const char* const kList =
            "SELECT [name],[sql] FROM [sqlite_master] WHERE [type]='index' AND "
            "[tbl_name]='calls' AND [sql] LIKE 'CREATE INDEX %';";
        if (!m_statement || !ODBCClient::Succeeded(ODBCClient::ExecDirect(kList, *m_statement)))
            return;
        std::vector<std::pair<std::string, std::string>> found;
        bool listed = true;
        while (listed && ODBCClient::Succeeded(SQLFetch(m_statement->Handle()))) {
            std::string name, sql;
            listed = ReadColumn(1, name) && ReadColumn(2, sql);
            found.emplace_back(std::move(name), std::move(sql));
        }
        SQLFreeStmt(m_statement->Handle(), SQL_CLOSE);
        if (!listed)
            return;
        for (auto& [name, sql] : found) {
            if (!Exec(*m_statement, "DROP INDEX [" + name + "];"))
                break;
            m_dropped.push_back(std::move(sql));
        }
    }
    DeferredCallIndexes(const DeferredCallIndexes&) = delete;
    DeferredCallIndexes& operator=(const DeferredCallIndexes&) = delete;

    // True when every index dropped is back.
    bool Restore() {
        bool restored = true;
        for (const std::string& sql : m_dropped)
            restored = Exec(*m_statement, sql + ";") && restored;
        m_dropped.clear();
        return restored;
    }

private:
    bool ReadColumn(SQLUSMALLINT column, std::string& text) {
        char buffer[4096];
        SQLLEN length = 0;
        const SQLRETURN rc =
            SQLGetData(m_statement->Handle(), column, SQL_C_CHAR, buffer, sizeof buffer, &length);
        // Cut short or NULL: this index is not one to drop.
        if (rc != SQL_SUCCESS || length < 0 || static_cast<size_t>(length) >= sizeof buffer)
            return false;
        text.assign(buffer, static_cast<size_t>(length));
        return true;
    }

    ODBCClient::StatementPtr m_statement;
    std::vector<std::string> m_dropped;
};

// Whether the recording was read, or was gone since the walk: there is a row to write for it.
bool HasRowToWrite(const RecordingFacts& facts) {
    return facts.outcome == RecordingFacts::Outcome::kRead ||
           facts.outcome == RecordingFacts::Outcome::kMissing;
}

// What a pass lists for a recording it could not read; false for one read, or gone since the
// walk (nothing to list).
bool ProblemOf(const RecordingFacts& facts, ReadProblems::Kind& kind, std::string& reason) {
    using Outcome = RecordingFacts::Outcome;
    using Refusal = RecordingFacts::Refusal;
    reason = facts.error;
    switch (facts.outcome) {
        case Outcome::kRead:
        case Outcome::kMissing:
            return false;
        case Outcome::kNotOpened:
        case Outcome::kNotOpenedEncrypted:
            if (facts.refusal == Refusal::kEncrypted) {
                kind = ReadProblems::Kind::kEncrypted;
            } else if (facts.refusal == Refusal::kNoAccess) {
                kind = ReadProblems::Kind::kUnreadable;
                reason = std::strerror(EACCES);
            } else {
                kind = ReadProblems::Kind::kDamaged;
            }
            return true;
        case Outcome::kRecordingError:
        case Outcome::kError:
            kind = ReadProblems::Kind::kDamaged;
            return true;
    }
    return false;
}

}  // namespace

void ZelDBCache::NoteUnreadable(const RecordingFacts& facts) {
    ReadProblems::Kind kind;
    std::string reason;
    if (!ProblemOf(facts, kind, reason))
        return;
    const std::string stamp = facts.haveFileTimes ? TimestampText(facts.modifiedTime) : "";
    if (!m_problems.Found(facts.path, kind, reason, stamp))
        return;
    const std::string line = "ZelDBCache - ### WARNING ### Could not read '" + facts.path +
                             "': " + ReadProblems::KindText(kind) + " (" + reason + ").\n";
    if (m_problemLines)
        m_problemLines->push_back(line);
    else
        MainLog()->Log("%s", line.c_str());
}

bool ZelDBCache::NoteMissingRoot(const std::string& root) {
    struct stat info {};
    ReadProblems::Kind kind;
    int error = 0;
    if (::stat(root.c_str(), &info) != 0) {
        error = errno;
        kind = error == ENOENT || error == ENOTDIR ? ReadProblems::Kind::kMissingFolder
                                                   : ReadProblems::Kind::kUnreadable;
    } else if (DIR* listing = ::opendir(root.c_str())) {
        ::closedir(listing);
        return false;
    } else {
        error = errno;
        kind = ReadProblems::Kind::kUnreadable;
    }
    const std::string reason = std::strerror(error);
    if (m_problems.Found(root, kind, reason))
        MainLog()->Log("ZelDBCache - ### WARNING ### Watched folder '%s': %s (%s).\n", root.c_str(),
                       ReadProblems::KindText(kind), reason.c_str());
    return true;
}

void ZelDBCache::EndProblemsPass(bool changed) {
    if (!changed)
        return;
    std::lock_guard lock(m_callbackLock);
    if (m_problemsNotifier)
        m_problemsNotifier();
}

// The passes take the rows of [scanner] as the files now on disk, so a scan starts from an empty
// table; rows of an earlier scan would count as present files.
bool ZelDBCache::RecreateScannerTable() {
    std::lock_guard lock(m_connectionLock);
    if (!IsConnected())
        return false;
    auto statement = NewStatement(GetConnection());
    if (!statement)
        return false;
    Exec(*statement, "DROP TABLE IF EXISTS [scanner];");
    Table_Scanner scanner(GetConnection());
    return scanner.Create();
}

bool ZelDBCache::FullScan() {
    if (!IsConnected() || !CallsTable()) {
        bool connected = false;
        std::string error = "unrecoverable error: cannot create database";
        try {
            connected = IsConnected() ? Open(m_location) : Connect(m_location);
        } catch (const IndexLock::HeldException& e) {
            error = e.what();
        } catch (const std::exception&) {
            connected = false;
        }
        if (!connected) {
            MainLog()->Log("ZelDBCache - *** ERRROR *** Could ,not open database.\n");
            {
                std::lock_guard lock(m_statusLock);
                m_fatalError = error;
            }
            RequestStop();
            Notify(kServiceFailed);
            return false;
        }
    }

    BeginStatus("Scanning watch folders");
    if (!KeepsIndex()) {
        // Another instance scans the shared index; this one reads what it writes.
        FollowChanges();
        Notify(kScanComplete);
        return false;
    }

    Notify(kGatheringStarts);
    ResetScanCounts();
    m_problems.DropPass();
    RecreateScannerTable();
    NotifyProgress();

    // A root whose files could not be gathered leaves the others to be indexed; the scan then
    // says it did not complete.
    bool gathered = true;
    std::vector<std::string> roots = GetWatchFolders();
    for (const std::string& root : roots) {
        if (StopRequested())
            return false;
        NoteMissingRoot(root);
        std::lock_guard lock(m_connectionLock);
        if (!GatherFileNames(root, true)) {
            MainLog()->Log("ZelDBCache - *** ERROR *** The files of '%s' could not be gathered.\n",
                           root.c_str());
            gathered = false;
        }
    }

    int32_t count = 0;
    // A scan that begins with no calls has none to delete: each call it writes is one of the
    // files gathered, which is all the pass deleting calls would find.
    bool hadCalls = true;
    {
        std::lock_guard lock(m_connectionLock);
        auto statement = NewStatement(GetConnection());
        std::string text;
        if (statement &&
            ODBCClient::Succeeded(
                ODBCClient::ExecDirect("SELECT COUNT() FROM [scanner]", *statement)) &&
            ODBCClient::Succeeded(SQLFetch(statement->Handle())) &&
            ODBCClient::GetText(*statement, 32, text))
            count = std::atoi(text.c_str());
        hadCalls = HasCalls();
    }
    SetStatus("Scanning watch folders", 0, count);
    NotifyProgress();
    SetStatus(Format("[%u] Scanning folders", ReadStatus().counter), ReadStatus().counter, -1);
    NotifyProgress();
    m_directionRules = GlobalDirectionRules::Copy();

    // A stop request ends the scan between passes too: a cut-short pass must not be followed by
    // the deleting ones.
    // A server keeps its indexes as it sees fit; SQLite's are made once the rows are there.
    const bool deferIndexes = !hadCalls && count >= static_cast<int32_t>(kPassBlockRows) &&
                              GetConnection() && !IsServer();
    const bool ok = UpdatePass() && !StopRequested() && InsertPass(deferIndexes) &&
                    !StopRequested() && (!hadCalls || DeleteCallsPass()) && DeleteFoldersPass() &&
                    gathered;
    Count([ok](ScanCounts& counts) { counts.complete = ok; });
    if (StopRequested())
        m_problems.DropPass();
    else
        EndProblemsPass(m_problems.EndFullPass());
    Notify(kFullScanEnd);
    Notify(kGatheringEnds);
    Notify(kScanComplete);
    return ok;
}

bool ZelDBCache::ScanFolder(const std::string& folder) {
    if (!KeepsIndex())
        return false;
    m_problems.DropPass();
    const bool ok = ScanOneFolder(folder);
    if (StopRequested())
        m_problems.DropPass();
    else
        EndProblemsPass(m_problems.EndFolderPass(folder));
    return ok;
}

bool ZelDBCache::ScanOneFolder(const std::string& folder) {
    MainLog()->Log("ZelDBCache - Change detected in folder '%s'. Scanning...\n", folder.c_str());
    RecreateScannerTable();
    bool gathered;
    {
        std::lock_guard lock(m_connectionLock);
        gathered = GatherFileNames(folder, false);
    }
    if (!gathered)
        return false;
    if (!(UpdatePass() && InsertPass() && DeleteSubPass()))
        return false;
    MainLog()->Log("ZelDBCache - Done scanning folder '%s'.\n", folder.c_str());
    return true;
}

bool ZelDBCache::UpdatePass() {
    static const char* const kSelect =
        "SELECT [calls].[call_id],([folders].[path] || '/' || [calls].[file_name]) AS "
        "[full_path],[modified_time] FROM [scanner],[calls] INNER JOIN [folders] ON "
        "[scanner].[folder_id]=[folders].[folder_id] WHERE [scanner].[call_id]=[calls].[call_id] "
        "AND [calls].[folder_id]=[scanner].[folder_id] AND "
        "[calls].[file_name]=[scanner].[file_name] AND "
        "(julianday([scanner].[modified_time])>julianday([calls].[file_modified_date]) OR "
        "([calls].[duration]=0 AND [calls].[duration_measured] IS NULL))";
    std::lock_guard lock(m_connectionLock);
    ODBCField<uint64_t> callId;
    ODBCField<ODBCWideText, kFullPathBytes> fullPath;
    ODBCField<SQL_TIMESTAMP_STRUCT> modifiedTime;
    ODBCRowSet rows(GetConnection());
    rows.AddField(callId, "[call_id]", 0);
    rows.AddField(fullPath, "[full_path]", 0);
    rows.AddField(modifiedTime, "[modified_time]", 0);
    if (!rows.Open(kSelect, kPathBlockRows)) {
        MainLog()->Log("ZelDBCache - *** ERROR *** While scanning for calls to update. sql: %s\n",
                       kSelect);
        return false;
    }
    auto statement = NewStatement(GetConnection());
    std::optional<SqlTransaction> savepoint;
    if (statement)
        savepoint.emplace(SqlTransaction::Savepoint(*statement, "DB_update_calls"));
    if (!savepoint || !savepoint->Started()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While scanning for calls to update. sql: SAVEPOINT "
            "DB_update_calls;\n");
        return false;
    }

    // Recordings are read ahead on other threads; rows are written here, in the order read.
    struct Changed {
        uint64_t id;
        SQL_TIMESTAMP_STRUCT modified;
    };
    std::deque<Changed> changed;
    std::optional<sqlrun::Prepared> update;
    RecordingReadAhead ahead(
        [](const std::string& path) { return recording_facts::ReadForUpdate(path, false); });
    bool more = true;
    while (!StopRequested()) {
        while (more && !ahead.Full() && (more = rows.Move(ODBCRowSet::kNext))) {
            Changed row{};
            std::string path;
            if (callId.Get(row.id) && fullPath.Get(path) && modifiedTime.Get(row.modified)) {
                changed.push_back(row);
                ahead.Give(std::move(path));
            }
        }
        if (ahead.Empty())
            break;
        const RecordingFacts facts = ahead.Take();
        const Changed row = changed.front();
        changed.pop_front();
        StepStatus(facts.path);
        NotifyProgress();
        // Prepared once for the pass, on the first row that needs it.
        if (!update)
            update.emplace(GetConnection(), kUpdateCallSql);
        NoteUnreadable(facts);
        const bool updated =
            HasRowToWrite(facts) &&
            WriteUpdate(facts, row.id, row.modified, [&](const std::vector<std::string>& values) {
                return update->Run(values);
            });
        if (updated)
            CallWritten();
        Count([updated](ScanCounts& counts) { ++(updated ? counts.updated : counts.unreadable); });
    }
    rows.Close();
    if (!savepoint->Commit()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While scanning for calls to update. sql: RELEASE "
            "SAVEPOINT DB_update_calls;\n");
        return false;
    }
    return true;
}

bool ZelDBCache::InsertPass(bool deferIndexes) {
    static const char* const kSelect =
        "SELECT ([folders].[path] || '/' || [scanner].[file_name]) AS [full_path] FROM "
        "[scanner] INNER JOIN [folders] ON [scanner].[folder_id]=[folders].[folder_id] WHERE "
        "[scanner].[call_id] ISNULL;";
    // New calls take their ids in the order the walk found their files. SQLite gives the rows
    // in that order; a server in the order of its join unless told. Rows of [scanner] that were
    // never linked to a call keep their place in the table, the order they were written in.
    static const char* const kOrderedSelect =
        "SELECT ([folders].[path] || '/' || [scanner].[file_name]) AS [full_path] FROM "
        "[scanner] INNER JOIN [folders] ON [scanner].[folder_id]=[folders].[folder_id] WHERE "
        "[scanner].[call_id] ISNULL ORDER BY [scanner].[ctid];";
    std::lock_guard lock(m_connectionLock);
    const char* const select = IsServer() ? kOrderedSelect : kSelect;
    ODBCField<ODBCWideText, kFullPathBytes> fullPath;
    ODBCRowSet rows(GetConnection());
    rows.AddField(fullPath, "[full_path]", 0);
    if (!rows.Open(select, kPathBlockRows)) {
        MainLog()->Log("ZelDBCache - *** ERROR *** While scanning for calls to update. sql: %s\n",
                       select);
        return false;
    }
    // The transaction has a statement of its own: the [calls] row set's statement carries the
    // bound parameter arrays of the block insert.
    auto statement = NewStatement(GetConnection());
    std::optional<SqlTransaction> transaction;
    if (statement)
        transaction.emplace(SqlTransaction::Begin(*statement));
    if (!transaction || !transaction->Started() || !BeginNewCalls(kPassBlockRows)) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While scanning for calls to insert. sql: BEGIN "
            "TRANSACTION;\n");
        return false;
    }

    std::optional<DeferredCallIndexes> indexes;
    if (deferIndexes)
        indexes.emplace(GetConnection());

    // Recordings are read ahead on other threads; rows are written here, in the order read, so
    // that they take the ids a single reader would give them.
    // A server keeps the writer waiting while it takes a block: a longer way ahead lets the
    // readers go on reading meanwhile.
    const DirectionRuleList rules = RulesForNewRows();
    const bool server = IsServer();
    RecordingReadAhead ahead(
        [&rules](const std::string& path) {
            return recording_facts::ReadForInsert(path, rules, false);
        },
        0, server ? kServerReadAhead : 0);
    std::optional<LargerPageCache> cache;
    uint64_t taken = 0;
    bool more = true;
    while (!StopRequested()) {
        while (more && !ahead.Full() && (more = rows.Move(ODBCRowSet::kNext))) {
            std::string path;
            if (fullPath.Get(path))
                ahead.Give(std::move(path));
        }
        if (ahead.Empty())
            break;
        // Only for more calls than a block: a folder's few new calls need no more memory. A
        // server keeps its own cache.
        if (++taken == kPassBlockRows && !server)
            cache.emplace(GetConnection());
        const RecordingFacts facts = ahead.Take();
        StepStatus(Format("[%u] Inserting call ", ReadStatus().counter + 1, facts.path));
        NotifyProgress();
        // One that cannot be read is read again at every pass: it is logged when it is news.
        NoteUnreadable(facts);
        const bool added = HasRowToWrite(facts) && WriteNewCall(facts);
        if (added)
            CallWritten();
        Count([added](ScanCounts& counts) { ++(added ? counts.indexed : counts.unreadable); });
    }
    rows.Close();
    const bool flushed = FinishNewCalls();
    if (!flushed)
        MainLog()->Log("ZelDBCache - *** ERROR *** Not every new call could be written.\n");
    cache.reset();
    if (indexes && !indexes->Restore()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** The indexes of the calls could not be made again.\n");
        transaction->Rollback();
        return false;
    }
    return transaction->Commit() && flushed;
}

bool ZelDBCache::DeleteCallsPass() {
    return DeletePass("DB_delete_calls");
}

bool ZelDBCache::DeleteSubPass() {
    return DeletePass("DB_delete_sub");
}

bool ZelDBCache::DeletePass(const char* savepoint) {
    static const char* const kLink =
        "UPDATE [scanner] SET [call_id]=(SELECT [call_id] FROM [calls] WHERE "
        "[calls].[folder_id]=[scanner].[folder_id] AND [calls].[file_name]=[scanner].[file_name]) "
        "WHERE ([scanner].[call_id] ISNULL);";
    // A server plans the sub-query above for every row of [scanner], even when none is NULL, and
    // then compiles it to machine code for that cost: 0.15 s on a scan of 100,000 unchanged files.
    static const char* const kJoinedLink =
        "UPDATE [scanner] SET [call_id]=[calls].[call_id] FROM [calls] WHERE "
        "[scanner].[call_id] ISNULL AND [calls].[folder_id]=[scanner].[folder_id] AND "
        "[calls].[file_name]=[scanner].[file_name];";
    static const char* const kDelete =
        "DELETE FROM [calls] WHERE [calls].[folder_id] IN (SELECT [scanner].[folder_id] FROM "
        "[scanner]) AND [calls].[call_id] NOT IN (SELECT [scanner].[call_id] FROM [scanner])";
    const std::string name = savepoint;
    std::lock_guard lock(m_connectionLock);
    auto statement = NewStatement(GetConnection());
    std::optional<SqlTransaction> transaction;
    if (statement)
        transaction.emplace(SqlTransaction::Savepoint(*statement, name));
    if (!transaction || !transaction->Started()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While scanning for calls to delete. sql: SAVEPOINT "
            "%s;\n",
            savepoint);
        return false;
    }
    const char* const link = IsServer() ? kJoinedLink : kLink;
    for (const char* sql : {link, kDelete}) {
        if (Exec(*statement, sql))
            continue;
        MainLog()->Log("ZelDBcache: *** ERROR *** Update failed. sql: %s\n", sql);
        return false;
    }
    const uint64_t removed = RowCount(*statement);
    if (!transaction->Commit()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While scanning for calls to delete. sql: RELEASE "
            "SAVEPOINT %s;\n",
            savepoint);
        return false;
    }
    if (removed > 0)
        MarkChanged();
    Count([removed](ScanCounts& counts) { counts.removed += removed; });
    return true;
}

bool ZelDBCache::DeleteFoldersPass() {
    char table[64];
    std::snprintf(table, sizeof table, "SNX_DBCacheDeleteFolders%X",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu));
    const std::string name = table;
    std::lock_guard lock(m_connectionLock);
    auto statement = NewStatement(GetConnection());
    std::optional<SqlTransaction> savepoint;
    if (statement)
        savepoint.emplace(SqlTransaction::Savepoint(*statement, "DB_delete_folders"));
    if (!savepoint || !savepoint->Started()) {
        MainLog()->Log(
            "ZelDBcache: *** ERROR *** Update failed. sql: SAVEPOINT DB_delete_folders;\n");
        return false;
    }
    auto fail = [&](const std::string& sql) {
        MainLog()->Log("ZelDBcache: *** ERROR *** Update failed. sql: %s\n", sql.c_str());
        savepoint->Rollback();
        Exec(*statement, "DROP TABLE IF EXISTS [" + name + "]");
        return false;
    };

    const std::string create = "DROP TABLE IF EXISTS [" + name + "]; CREATE TEMP TABLE [" + name +
                               "] ([folder_id] INTEGER ROWID);";
    if (!Exec(*statement, create))
        return fail(create);

    // A root's own folder and every folder below it. Paths are compared exactly (names differ
    // by case here) and as a byte range, so no character of a path acts as a wildcard.
    const std::string keep = "INSERT INTO [" + name +
                             "] SELECT [folder_id] FROM [folders] WHERE [path]=? OR ([path]>=? "
                             "AND [path]<?);";
    for (const std::string& root : GetWatchFolders()) {
        const std::string path = NormaliseFolderPath(root);
        GetFolderID(path);
        const std::string below = path == "/" ? "/" : path + "/";
        const std::string after = below.substr(0, below.size() - 1) + "0";  // '0' follows '/'
        auto insert = NewStatement(GetConnection());
        SQLLEN indicators[3];
        if (!insert || !ODBCClient::Succeeded(ODBCClient::Prepare(*insert, keep)) ||
            !ODBCClient::Succeeded(
                ODBCClient::BindTextParameter(*insert, 1, path, indicators[0])) ||
            !ODBCClient::Succeeded(
                ODBCClient::BindTextParameter(*insert, 2, below, indicators[1])) ||
            !ODBCClient::Succeeded(ODBCClient::BindTextParameter(*insert, 3, after, indicators[2])))
            return fail(keep);
        const SQLRETURN rc = ODBCClient::Execute(*insert);
        if (!ODBCClient::Succeeded(rc) && rc != SQL_NO_DATA)
            return fail(keep);
    }

    const std::string deleteCalls =
        "DELETE FROM [calls] WHERE [calls].[folder_id] NOT IN [" + name + "];";
    if (!Exec(*statement, deleteCalls))
        return fail(deleteCalls);
    const uint64_t removed = RowCount(*statement);
    const std::string deleteFolders =
        "DELETE FROM [folders] WHERE [folders].[folder_id] NOT IN [" + name + "];";
    if (!Exec(*statement, deleteFolders))
        return fail(deleteFolders);

    if (savepoint->Commit()) {
        if (removed > 0)
            MarkChanged();
        Count([removed](ScanCounts& counts) { counts.removed += removed; });
    }
    Exec(*statement, "DROP TABLE IF EXISTS [" + name + "]");
    ForgetCachedIds();
    return true;
}
