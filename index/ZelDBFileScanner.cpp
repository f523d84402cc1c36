#include "ZelDBFileScanner.h"

#include <ctime>
#include <optional>

#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "db/SqlTransaction.h"
#include "index/DirScanner.h"
#include "index/SqlTimestamps.h"
#include "index/WalkAhead.h"

ZelDBFileScanner::Table_Scanner::Table_Scanner(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[scanner]", std::move(connection), true) {
    AddField(folder_id, "[folder_id]");
    AddField(call_id, "[call_id]");
    AddField(file_name, "[file_name]");
    AddField(modified_time, "[modified_time]");
    AddField(scan_time, "[scan_time]");
}

// Writes one [scanner] row per recording file the walk found, a block at a time.
class ZelDBFileScanner::ScannerRows {
public:
    explicit ScannerRows(ZelDBFileScanner& owner)
        : m_owner(owner), m_scanner(owner.GetConnection()) {}

    Table_Scanner& ScannerTable() { return m_scanner; }
    uint64_t Gathered() const { return m_gathered; }

    bool Begin() {
        if (m_scanner.PrepareInsertOrUpdateBulk(kBlockRows))
            return true;
        MainLog()->Log("ZelDBFileScanner: *** ERROR *** PrepareInsertOrUpdateBulk failed.\n");
        return false;
    }

    // False stops the walk with failure.
    bool Write(const WalkAhead::Found& found) {
        if (!SetCurrentFolder(found.folder))
            return false;
        if (!found.isFile)
            return true;
        m_scanner.folder_id.Set(m_folderId);
        m_scanner.call_id.SetNull();
        m_scanner.file_name.Set(found.name);
        m_scanner.modified_time.Set(TimestampFromFileTime(found.lastWriteTime));
        const int64_t now = time(nullptr);
        if (now != m_scanSecond) {
            m_scanSecond = now;
            m_scanTime = UtcTimestamp(now);
        }
        m_scanner.scan_time.Set(m_scanTime);
        if (m_scanner.InsertRow()) {
            ++m_gathered;
            return true;
        }
        MainLog()->Log("DBScanner - Error inserting file.\n");
        return false;
    }

private:
    // Makes m_folderId the ID for `folder`. The cheap test compares the raw path; a differently
    // written path with the same normal form still avoids the database lookup. False when no ID
    // could be obtained.
    bool SetCurrentFolder(const std::string& folder) {
        // Every file of a folder comes with the same path: it is brought to normal form once.
        if (m_folderId != 0 && folder == m_walkedPath)
            return true;
        const std::string normal = ZelCallsDatabase::NormaliseFolderPath(folder);
        m_walkedPath = folder;
        if (m_folderId != 0 && normal == m_folderPath)
            return true;
        // Cleared before the lookup: m_walkedPath already holds the new path, so an old ID left
        // here after a failure would make the next call file rows under the wrong folder.
        m_folderId = 0;
        m_folderPath.clear();
        const uint64_t id = m_owner.GetFolderID(normal);
        if (id == 0)
            return false;
        m_folderId = id;
        m_folderPath = normal;
        return true;
    }

    ZelDBFileScanner& m_owner;
    Table_Scanner m_scanner;
    uint64_t m_folderId = 0;
    std::string m_folderPath;
    std::string m_walkedPath;  // as the walk gave it, for m_folderPath
    // Needs no lock, as it reaches the shared counts after the commit; a walk that is rolled back
    // adds nothing to `found`.
    uint64_t m_gathered = 0;
    // [scan_time] of the files gathered within one second.
    int64_t m_scanSecond = -1;
    SQL_TIMESTAMP_STRUCT m_scanTime{};
};

bool ZelDBFileScanner::GatherFileNames(const std::string& folder, bool recursive) {
    ScannerRows rows(*this);
    // The transaction has a statement of its own: the row set's statement carries the bound
    // parameter arrays of the block insert.
    auto statement = sqlrun::NewStatement(GetConnection());
    std::optional<SqlTransaction> transaction;
    if (statement)
        transaction.emplace(SqlTransaction::Begin(*statement));
    if (!transaction || !transaction->Started()) {
        MainLog()->Log(
            "ZelDBcache: *** ERROR *** Update failed. sql: SAVEPOINT DB_gather_filenames;\n");
        return false;
    }
    bool written = rows.Begin();
    if (written) {
        WalkAhead walk(folder, kRecordingMask, recursive ? -1 : 1, [this](DirScanner::Skip reason) {
            Count([reason](ScanCounts& counts) { ++counts.skipped[size_t(reason)]; });
        });
        std::vector<WalkAhead::Found> found;
        while (written && walk.Next(found)) {
            for (const WalkAhead::Found& entry : found) {
                written = ShouldContinueScan() && rows.Write(entry);
                if (!written)
                    break;
            }
        }
        walk.Stop();
        while (walk.Next(found)) {
        }
        written = written && walk.Succeeded();
    }
    if (!written) {
        rows.ScannerTable().RowSet().Close();
        return false;
    }
    const bool flushed = rows.ScannerTable().InsertFlushBulk();
    if (!flushed)
        MainLog()->Log("ZelDBFileScanner: *** ERROR *** InsertFlushBulk failed.\n");
    rows.ScannerTable().RowSet().Close();
    // Rows that could not be written are not worth a half-filled table: rolled back.
    if (!flushed || !transaction->Commit())
        return false;
    Count([&](ScanCounts& counts) { counts.found += rows.Gathered(); });
    return LinkScannedFilesToCalls();
}

bool ZelDBFileScanner::HasCalls() {
    auto statement = sqlrun::NewStatement(GetConnection());
    return !statement ||
           !ODBCClient::Succeeded(
               ODBCClient::ExecDirect("SELECT [call_id] FROM [calls] LIMIT 1", *statement)) ||
           SQLFetch(statement->Handle()) != SQL_NO_DATA;
}

bool ZelDBFileScanner::LinkScannedFilesToCalls() {
    static const char* const kLink =
        "UPDATE [scanner] SET [call_id]=(SELECT [call_id] FROM [calls] WHERE "
        "[calls].[folder_id]=[scanner].[folder_id] AND "
        "[calls].[file_name]=[scanner].[file_name]);";
    auto statement = sqlrun::NewStatement(GetConnection());
    if (!statement)
        return false;
    // Without calls there is nothing to link: the rows keep the NULL they were written with. A
    // server would write every row again for it.
    if (!HasCalls())
        return true;
    SqlTransaction savepoint = SqlTransaction::Savepoint(*statement, "DB_gather_files");
    if (!savepoint.Started()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While updating scanned files call IDs. sql: "
            "SAVEPOINT DB_gather_files;\n");
        return false;
    }
    // A server runs the sub-query once for each row; joined, the rows are matched in one go.
    // The rows that match nothing keep the NULL they were written with, as the sub-query gives.
    static const char* const kJoinedLink =
        "UPDATE [scanner] SET [call_id]=[calls].[call_id] FROM [calls] WHERE "
        "[calls].[folder_id]=[scanner].[folder_id] AND "
        "[calls].[file_name]=[scanner].[file_name];";
    const char* const link = IsServer() ? kJoinedLink : kLink;
    if (!sqlrun::Exec(*statement, link)) {
        MainLog()->Log("ZelDBFileScanner: *** ERROR *** Update failed. sql: %s\n", link);
        savepoint.Rollback();
        sqlrun::Exec(*statement, "DROP TABLE IF EXISTS [scanner];");
        return false;
    }
    if (!savepoint.Commit()) {
        MainLog()->Log(
            "ZelDBCache - *** ERROR *** While updating scanned files call IDs. sql: "
            "RELEASE SAVEPOINT DB_gather_files;\n");
        return false;
    }
    return true;
}

uint64_t ZelDBFileScanner::ScanCounts::Skipped() const {
    uint64_t total = unreadable;
    for (const uint64_t count : skipped)
        total += count;
    return total;
}

std::string ZelDBFileScanner::ScanCounts::Summary() const {
    std::string text = "found " + std::to_string(found) + ", indexed " + std::to_string(indexed) +
                       ", updated " + std::to_string(updated) + ", removed " +
                       std::to_string(removed) + ", skipped " + std::to_string(Skipped());
    std::string reasons;
    // Zero counts are left out and a comma precedes every reason but the first: 2 unreadable and 1
    // skipped entry give "skipped 3 (2 unreadable recording, 1 ...)".
    auto add = [&](uint64_t count, const char* what) {
        if (count != 0)
            reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(unreadable, "unreadable recording");
    for (size_t i = 0; i < skipped.size(); ++i)
        add(skipped[i], DirScanner::SkipText(static_cast<DirScanner::Skip>(i)));
    return reasons.empty() ? text : text + " (" + reasons + ")";
}

// Returns a copy taken under the lock, so the numbers belong together. Don't call it from inside a
// Count change: the mutex can't be locked twice by one thread.
ZelDBFileScanner::ScanCounts ZelDBFileScanner::GetScanCounts() const {
    std::lock_guard lock(m_countsLock);
    return m_counts;
}

void ZelDBFileScanner::ResetScanCounts() {
    std::lock_guard lock(m_countsLock);
    m_counts = {};
}
