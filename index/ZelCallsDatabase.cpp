#include "index/ZelCallsDatabase.h"

#include <stdexcept>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "db/SqlTransaction.h"
#include "index/CallsTables.h"
#include "index/NewCallsWriter.h"

namespace {

// Both queries have the shape LookUpId needs: a single marker, and the id in column 1.
constexpr const char* kSelectFolder = "SELECT [folder_id] FROM [folders] WHERE [path]=?;";
constexpr const char* kSelectExtension = "SELECT [extension_id] FROM extensions WHERE [name]=?;";

// Runs a one-parameter lookup and reads column 1 of its first row as an id. Returns the fetch
// result: SQL_NO_DATA when no row matched, an error code when the query failed.
SQLRETURN LookUpId(ODBCClient::Statement& statement, const char* sql, const std::string& value,
                   uint64_t& id) {
    // Has to live until the statement has run, because the driver reads it then.
    SQLLEN indicator = 0;
    SQLRETURN rc = ODBCClient::Prepare(statement, sql);
    if (ODBCClient::Succeeded(rc))
        rc = ODBCClient::BindTextParameter(statement, 1, value, indicator);
    if (ODBCClient::Succeeded(rc))
        rc = ODBCClient::Execute(statement);
    // Callers take SQL_NO_DATA to mean that no row matched and add one. Coming from a step before
    // the fetch it would not mean that, so it is turned into an error.
    if (!ODBCClient::Succeeded(rc))
        return rc == SQL_NO_DATA ? SQL_ERROR : rc;
    rc = SQLFetch(statement.Handle());
    // Finding no row is an ordinary result here, so it is not logged.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
        ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    }
    if (!ODBCClient::Succeeded(rc))
        return rc;
    SQLUBIGINT value64 = 0;
    SQLLEN valueIndicator = 0;
    rc = SQLGetData(statement.Handle(), 1, SQL_C_UBIGINT, &value64, 0, &valueIndicator);
    if (rc != SQL_SUCCESS)
        ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    // A NULL id leaves value64 at 0, which callers could not tell from a failed lookup, so it
    // counts as an error.
    if (ODBCClient::Succeeded(rc) && valueIndicator == SQL_NULL_DATA)
        rc = SQL_ERROR;
    id = value64;
    return rc;
}

}  // namespace

ZelCallsDatabase::ZelCallsDatabase() = default;

// Disconnects here rather than leaving it to the base destructor: at this point virtual calls
// still reach this class's overrides and the table members still exist.
ZelCallsDatabase::~ZelCallsDatabase() {
    Disconnect();
}

std::string ZelCallsDatabase::GetDefaultPath() const {
    return GetCallsDatabasePath();
}

std::string ZelCallsDatabase::NormaliseFolderPath(const std::string& path) {
    return NormalisePath(path);
}

bool ZelCallsDatabase::OpenTables() {
    const ODBCClient::ConnectionPtr& connection = GetConnection();
    m_info = std::make_shared<Table_info>(connection);
    m_params = std::make_shared<Table_params>(connection);
    m_calls = std::make_shared<Table_calls>(connection);
    m_folders = std::make_shared<Table_folders>(connection);
    m_extensions = std::make_shared<Table_extensions>(connection);
    m_scoreCards = std::make_shared<Table_score_cards>(connection);
    m_scoreCardItems = std::make_shared<Table_score_card_items>(connection);
    return true;
}

// Lets the tables go in the reverse of the order OpenTables made them. A caller that copied a
// pointer from one of the accessors keeps that table object alive.
void ZelCallsDatabase::CloseTables() {
    m_scoreCardItems.reset();
    m_scoreCards.reset();
    m_extensions.reset();
    m_folders.reset();
    m_calls.reset();
    m_params.reset();
    m_info.reset();
}

bool ZelCallsDatabase::Open(const std::string& path) {
    DatabaseLocation location;
    location.file = path;
    return Open(location);
}

bool ZelCallsDatabase::Open(const DatabaseLocation& location) {
    if (!IsConnected() && !OpenLocation(location))
        throw std::runtime_error("could not connect to database");
    if (!Dialect().IsSQLite()) {
        CreateTables();
        return true;
    }
    try {
        auto statement = ODBCClient::AllocStatement(GetConnection());
        if (!ODBCClient::Succeeded(ODBCClient::ExecDirect("PRAGMA temp_store=1;", *statement))) {
            MainLog()->Log("Calls DB - Could not set 'PRAGMA temp_store=1'.\n");
        }
    } catch (const std::exception&) {
        MainLog()->Log("Calls DB - Could not set 'PRAGMA temp_store=1'.\n");
    }
    CreateTables();
    return true;
}

bool ZelCallsDatabase::CreateTables() {
    if (Dialect().IsSQLite())
        return CreateMissingTables();
    // Every reviewer's program opens the shared index, often. Made once, it is only looked at:
    // the statements that make the tables (their triggers above all) lock them against the
    // indexer's writes, and could deadlock with them.
    if (ServerSchemaIsComplete())
        return true;
    // Instances that open a shared index at once would race to create the same tables (which
    // PostgreSQL does not take as "if not exists"): one creates them at a time.
    auto statement = sqlrun::NewStatement(GetConnection());
    if (!statement)
        return false;
    SqlTransaction transaction = SqlTransaction::Begin(*statement);
    auto lock = sqlrun::NewStatement(GetConnection());
    std::string locked;
    // Read to its end, so that no open cursor is left on the connection.
    if (!transaction.Started() || !lock ||
        !sqlrun::QueryText(
            *lock, "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")::text;",
            {}, 32, locked) ||
        !CreateMissingTables())
        return false;
    return transaction.Commit();
}

bool ZelCallsDatabase::CreateMissingTables() {
    ODBCTable* const tables[] = {m_info.get(),          m_params.get(),     m_calls.get(),
                                 m_folders.get(),       m_extensions.get(), m_scoreCards.get(),
                                 m_scoreCardItems.get()};
    for (ODBCTable* table : tables) {
        if (!table || !table->Create())
            return false;
    }
    return AddMissingColumns() && SetValue("Schema Version", "1") &&
           SetValue("Calls Table Version", "1") && SetValue("Folders Table Version", "1") &&
           SetValue("Extensions Table Version", "1");
}

bool ZelCallsDatabase::ServerSchemaIsComplete() {
    std::string check = "SELECT (";
    const ODBCTable* const plain[] = {m_info.get(), m_params.get()};
    for (const ODBCTable* table : plain)
        check += "to_regclass('" + SqlDialect::BareName(table->GetName()) + "') IS NOT NULL AND ";
    // The tables whose ids a trigger gives.
    const ODBCTable* const numbered[] = {m_calls.get(), m_folders.get(), m_extensions.get(),
                                         m_scoreCards.get(), m_scoreCardItems.get()};
    for (const ODBCTable* table : numbered) {
        const std::string name = SqlDialect::BareName(table->GetName());
        check += "EXISTS (SELECT 1 FROM pg_trigger WHERE tgname='" +
                 SqlDialect::IdTriggerName(name) + "' AND tgrelid=to_regclass('" + name +
                 "')) AND ";
    }
    check +=
        "EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema=current_schema() "
        "AND table_name='calls' AND column_name='duration_measured'))::text;";
    auto statement = sqlrun::NewStatement(GetConnection());
    std::string complete;
    return statement && sqlrun::QueryText(*statement, check, {}, 16, complete) &&
           complete == "true";
}

bool ZelCallsDatabase::AddMissingColumns() {
    auto statement = sqlrun::NewStatement(GetConnection());
    if (!statement)
        return false;
    const ODBCFieldBase& measured = m_calls->duration_measured;
    const std::string column =
        "[duration_measured] " +
        Dialect().ColumnType(measured.GetSQLType(), measured.GetColumnSize()) + ";";
    // Looked up first: on a server, an ALTER TABLE would wait for every other instance's use of
    // [calls] to end, even when the column is there.
    const std::string find =
        Dialect().IsSQLite()
            ? "SELECT count(*) FROM pragma_table_info('calls') WHERE [name]='duration_measured';"
            : "SELECT count(*)::text FROM information_schema.columns WHERE "
              "table_schema=current_schema() AND table_name='calls' AND "
              "column_name='duration_measured';";
    std::string count;
    if (!sqlrun::QueryText(*statement, find, {}, 32, count))
        return false;
    return count != "0" || sqlrun::Exec(*statement, "ALTER TABLE [calls] ADD COLUMN " + column);
}

bool ZelCallsDatabase::Recreate() {
    if (!IsConnected() && !OpenFile())
        throw std::runtime_error("could not connect to database");
    ODBCTable* const tables[] = {m_info.get(),          m_params.get(),     m_calls.get(),
                                 m_folders.get(),       m_extensions.get(), m_scoreCards.get(),
                                 m_scoreCardItems.get()};
    for (ODBCTable* table : tables) {
        // A row set still open on the table could keep it in use and make the DROP fail.
        table->RowSet().Close();
        auto statement = ODBCClient::AllocStatement(GetConnection());
        // A table that stays would keep its old rows under the new ones.
        if (!ODBCClient::Succeeded(
                ODBCClient::ExecDirect("DROP TABLE IF EXISTS " + table->GetName(), *statement)))
            return false;
    }
    // Ids looked up so far belong to rows that were just dropped.
    ForgetCachedIds();
    return CreateTables();
}

// The lock covers the maps only. The m_current fields are reset outside it, so no other thread may
// be inserting rows meanwhile.
void ZelCallsDatabase::ForgetCachedIds() {
    {
        std::lock_guard lock(m_idCacheLock);
        m_folderIds.clear();
        m_extensionIds.clear();
    }
    // The folder and extension of the last row written may be gone too: a later row in the same
    // folder or of the same extension must not take their old ids.
    m_currentFolderId = 0;
    m_currentFolderPath.clear();
    m_currentFolderWritten.clear();
    m_currentExtensionId = 0;
    m_currentExtensionName.clear();
}

// The map is keyed by the normal form, so "/rec/a/" and "/rec/a" share one entry and one row. The
// lock is not held during the query, so threads whose folder is already in the map need not wait
// for the database.
uint64_t ZelCallsDatabase::GetFolderID(const std::string& path) {
    const std::string normal = NormaliseFolderPath(path);
    {
        std::lock_guard lock(m_idCacheLock);
        if (const auto found = m_folderIds.find(normal); found != m_folderIds.end())
            return found->second;
    }
    const uint64_t id = LookUpFolderID(normal);
    // A 0 is not remembered, so the next call for this folder tries the database again.
    if (id != 0) {
        std::lock_guard lock(m_idCacheLock);
        m_folderIds[normal] = id;
    }
    return id;
}

// Expects a path already normalised. No matching row leads to adding the folder, while a failed
// query gives 0 and adds nothing.
uint64_t ZelCallsDatabase::LookUpFolderID(const std::string& normal) {
    ODBCClient::StatementPtr statement;
    try {
        statement = ODBCClient::AllocStatement(GetConnection());
    } catch (const std::exception&) {
        throw std::runtime_error("GetFolderID(): could not allocate SQL statement");
    }
    uint64_t id = 0;
    const SQLRETURN rc = LookUpId(*statement, kSelectFolder, normal, id);
    if (rc == SQL_NO_DATA)
        return AddFolder(normal);
    if (!ODBCClient::Succeeded(rc))
        return 0;
    MainLog()->Log("Found folder.  ID: %llu, '%s'.\n", static_cast<unsigned long long>(id),
                   normal.c_str());
    return id;
}

// Inserts without looking for an existing row; GetFolderID does that first. The new id is not put
// in the map here either, as GetFolderID stores whatever comes back.
uint64_t ZelCallsDatabase::AddFolder(const std::string& path) {
    const std::string normal = NormaliseFolderPath(path);
    Table_folders& table = *m_folders;
    // With a NULL id the database picks one, which GetLastInsertId reads back after the insert.
    table.folder_id.SetNull();
    table.path.Set(normal);
    table.last_scan.SetNull();
    uint64_t id = 0;
    if (!table.InsertRow() || !table.GetLastInsertId(id)) {
        MainLog()->Log("Table_folders:  InserRow() failed.\n");
        return 0;
    }
    MainLog()->Log("Table_folders: Added folder.  ID: %llu, '%s'.\n",
                   static_cast<unsigned long long>(id), normal.c_str());
    return id;
}

// Works as GetFolderID does, but the name is used exactly as given: "A1" and "a1" are separate
// entries in the map.
uint64_t ZelCallsDatabase::GetExtensionID(const std::string& name) {
    {
        std::lock_guard lock(m_idCacheLock);
        if (const auto found = m_extensionIds.find(name); found != m_extensionIds.end())
            return found->second;
    }
    const uint64_t id = LookUpExtensionID(name);
    if (id != 0) {
        std::lock_guard lock(m_idCacheLock);
        m_extensionIds[name] = id;
    }
    return id;
}

// Differs from LookUpFolderID on a failed query, which throws here instead of giving 0. A failed
// insert still gives 0, so callers have to allow for both.
uint64_t ZelCallsDatabase::LookUpExtensionID(const std::string& name) {
    ODBCClient::StatementPtr statement;
    try {
        statement = ODBCClient::AllocStatement(GetConnection());
    } catch (const std::exception&) {
        throw ODBCTable::Exception("GetExtensionID(): could not allocate SQL statement");
    }
    uint64_t id = 0;
    const SQLRETURN rc = LookUpId(*statement, kSelectExtension, name, id);
    if (rc == SQL_NO_DATA)
        return AddExtension(name, {});
    if (!ODBCClient::Succeeded(rc))
        throw std::runtime_error("GetExtensionID(): error running query");
    MainLog()->Log("Found extension.  ID: %llu, '%s'.\n", static_cast<unsigned long long>(id),
                   name.c_str());
    return id;
}

// Like AddFolder, inserts without a lookup and leaves the map alone.
uint64_t ZelCallsDatabase::AddExtension(const std::string& name, const std::string& comment) {
    Table_extensions& table = *m_extensions;
    table.extension_id.SetNull();
    table.name.Set(name);
    // An empty comment is stored as NULL, which is what extensions added by LookUpExtensionID get.
    // A query for extensions without a comment has to test for NULL, not for an empty string.
    if (comment.empty()) {
        table.comment.SetNull();
    } else {
        table.comment.Set(comment);
    }
    uint64_t id = 0;
    if (!table.InsertRow() || !table.GetLastInsertId(id)) {
        MainLog()->Log("Table_extensions:  SQL statement failed: \"%s\".\n", name.c_str());
        return 0;
    }
    MainLog()->Log("Added extension.  ID: %llu, '%s'.\n", static_cast<unsigned long long>(id),
                   name.c_str());
    return id;
}
