/*
 * Keeps a list of calls as a temporary table of call ids on the index connection, and builds,
 * edits, searches, saves, exports and reports on it. A build turns the filter and the user's
 * access into one SQL query, either on the caller's thread or on the list thread; views then learn
 * of the change by signal and read the table by its name. Build state sits in a shared block that
 * outlives the document, so a running build needs nothing from the document itself. Locks are
 * taken in one order: the build lock, then the index connection, then the state lock, which is
 * held for short copies and assignments. Changes to recordings and scores ask for the user's right
 * first and tell the views last.
 */
#include "lists/CSonnexDoc.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "db/ODBCRowSet.h"
#include "db/SqlRun.h"
#include "index/ZelDBCache.h"
#include "index/ZelSQLFilter.h"
#include "lists/ListCoverage.h"
#include "lists/ListJobs.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListClipboard.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"
#include "reports/ListReport.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

namespace {

// Guards g_reports, which belongs to no single document: SetReportList replaces it while
// OpenReport or GetReportList may be reading.
std::mutex g_reportsLock;
std::vector<std::string> g_reports;
CSonnexDoc::WavExporter g_wavExporter;  // user-interface thread only
CSonnexDoc::MailSender g_mailSender;    // user-interface thread only

// ReadTexts passes this limit, 4352 in sum, for each value it reads, so a query given to it should
// return nothing longer than a path.
constexpr size_t kMaxPathChars = 4096 + 256;

// Rows of a table; -1 when the query fails.
int64_t CountRows(const ODBCClient::ConnectionPtr& connection, const std::string& table) {
    // A table name cannot be a bound value, so it is put into the text in brackets; callers pass
    // names of tables, not text typed by a user. A result that is no number makes std::stoll throw
    // and also ends as -1, which keeps a failed count distinct from an empty table's 0.
    auto statement = sqlrun::NewStatement(connection);
    std::string text;
    if (!statement ||
        !sqlrun::QueryText(*statement, "SELECT Count() FROM [" + table + "];", {}, 32, text))
        return -1;
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return -1;
    }
}

bool Exec(const ODBCClient::ConnectionPtr& connection, const std::string& sql) {
    auto statement = sqlrun::NewStatement(connection);
    return statement && sqlrun::Exec(*statement, sql);
}

// Every row's first column as text.
bool ReadTexts(const ODBCClient::ConnectionPtr& connection, const std::string& sql,
               std::vector<std::string>& texts) {
    // Values are appended, so what the caller's vector already holds stays. False means that the
    // query did not run; once it runs, the first fetch that does not succeed ends the loop, and a
    // row whose text cannot be read is skipped.
    auto statement = sqlrun::NewStatement(connection);
    if (!statement || !ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)))
        return false;
    std::string text;
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle())))
        if (ODBCClient::GetText(*statement, kMaxPathChars, text))
            texts.push_back(text);
    return true;
}

// The condition narrowed to the calls the user may see: without "Access encrypted calls" no
// encrypted call, without "Full folder access" only the user's folders (when they have any).
std::string RestrictToAccess(std::string condition, const ListAccess& access) {
    // The condition so far goes in parentheses because AND binds tighter than OR: unwrapped, "a OR
    // b" would let every call matching a escape the restriction. With condition A and folders X
    // and Y, the result is ((A) AND [calls].[encrypted]='0') AND ([folders].[path]='X' OR
    // [folders].[path]='Y'). Nothing added here holds a parameter marker, so the values bound for
    // the original condition keep their positions.
    if (!access.encryptedCalls) {
        const std::string restriction = "[calls].[encrypted]='0'";
        condition = condition.empty() ? restriction : "(" + condition + ") AND " + restriction;
    }
    if (!access.fullFolderAccess && !access.folders.empty()) {
        // Folder paths are the user's own settings but may hold quotes: written as literals
        // with their quotes doubled.
        std::string terms;
        for (const std::string& folder : access.folders) {
            if (!terms.empty())
                terms += " OR ";
            // Paths are compared for equality, so each one is first brought to the normalised
            // form; a call in a subfolder of a listed folder does not match by this term.
            terms += "[folders].[path]=" +
                     sqlrun::Literal(ZelCallsDatabase::NormaliseFolderPath(folder));
        }
        condition = condition.empty() ? terms : "(" + condition + ") AND (" + terms + ")";
    }
    return condition;
}

// Inner white space stays: in "  a b \n" the first kept character is at 2 and the last at 4, so 4
// - 2 + 1 = 3 characters, "a b", remain. Text of white space alone returns early, since there is
// no first character to count from.
std::string Trim(const std::string& text) {
    const char* const space = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The key of a field the filter tests although the user may not see it; none when there is none.
const char* HiddenCriterion(const ZelFilterConfig& filter, const ZelFieldAccess& fields) {
    // Each row joins the ways in which the filter can test one field, by match, mask or exact
    // list. The first hidden one in this order is returned, which is enough for Build to refuse
    // the query. A further test of these fields added to the filter has to be added here as well.
    const std::pair<bool, const char*> criteria[] = {
        {!filter.callerIdMatch.empty() || !filter.callerIdMask.empty(), zel_field::kCallerId},
        {!filter.dialledIdMatch.empty() || !filter.dialledIdMask.empty(),
         zel_field::kDialledNumber},
        {!filter.extensionMask.empty() || !filter.exactExtensions.empty(), zel_field::kExtension},
    };
    for (const auto& [tested, field] : criteria)
        if (tested && !fields.Sees(field))
            return field;
    return nullptr;
}

}  // namespace

// A snapshot of the rights at the time of the call: a later change of user or rights reaches a
// document when SetAccess is given a new one. With no current user the folder list stays empty,
// and RestrictToAccess then adds no folder condition.
ListAccess ListAccess::ForCurrentUser() {
    ListAccess access;
    const auto security = ZelSecurity::Instance();
    access.encryptedCalls = security->HasRight(ZelRight::kAccessEncryptedCalls);
    access.fullFolderAccess = security->HasRight(ZelRight::kFullFolderAccess);
    if (const auto user = security->CurrentUser())
        access.folders = user->folders;
    access.fields = security->FieldAccess();
    return access;
}

// What a build on the list thread shares with the document, which may close meanwhile.
struct CSonnexDoc::Shared {
    std::shared_ptr<ZelDBCache> index;
    uint32_t identity = 0;
    // Recursive because OnOpenDocument holds it while the build it starts locks it again on the
    // same thread.
    std::recursive_mutex buildLock;  // held for a whole build
    mutable std::mutex stateLock;    // short: the fields below
    ZelFilterConfig filter;
    ListAccess access;
    std::string listTable;
    std::shared_ptr<ListCoverage> coverage = std::make_shared<ListCoverage>();
    int32_t count = 0;
    bool modified = false;
    bool failed = false;  // the last build did not complete
    bool closed = false;
};

CSonnexDoc::CSonnexDoc(std::shared_ptr<ZelDBCache> index, QObject* parent)
    : QObject(parent), m_index(std::move(index)), m_shared(std::make_shared<Shared>()) {
    m_shared->index = m_index;
    // The identity goes into the names of this document's temporary tables as a hexadecimal
    // number, so that documents sharing the index connection do not meet in one table: 26 gives
    // SNX2_list1A and SNX2_SearchResult1A.
    m_shared->identity = list_jobs::NewIdentity();
}

CSonnexDoc::~CSonnexDoc() {
    {
        std::lock_guard state(m_shared->stateLock);
        m_shared->closed = true;
    }
    // On the list thread, after any build still running: closing never waits for one.
    const uint32_t identity = m_shared->identity;
    // The job has neither a receiver nor a completion step, because the document is gone by the
    // time it runs. It captures the index pointer and the number by value, and that pointer keeps
    // the index alive until both tables are dropped.
    list_jobs::Run(
        nullptr,
        [index = m_index, identity] {
            auto lock = index->UseConnection();
            const auto connection = index->GetConnection();
            Exec(connection, list_jobs::TableName("DROP TABLE IF EXISTS [SNX2_list%X];", identity));
            Exec(connection,
                 list_jobs::TableName("DROP TABLE IF EXISTS [SNX2_SearchResult%X]", identity));
        },
        {});
}

// Stores the filter for the next build; the current list stays as it is until CreateCallsList or
// Refresh runs. The title follows the filter's name and later heads the reports.
void CSonnexDoc::SetFilter(const ZelFilterConfig& filter) {
    std::lock_guard state(m_shared->stateLock);
    m_shared->filter = filter;
    m_title = QString::fromStdString(filter.name);
}

ZelFilterConfig CSonnexDoc::GetFilter() const {
    std::lock_guard state(m_shared->stateLock);
    return m_shared->filter;
}

// Field rights count from the next Search or report on, while the restrictions on calls apply to
// the next build or paste; calls already in the list are not checked again.
void CSonnexDoc::SetAccess(const ListAccess& access) {
    std::lock_guard state(m_shared->stateLock);
    m_shared->access = access;
}

ZelFieldAccess CSonnexDoc::FieldAccess() const {
    std::lock_guard state(m_shared->stateLock);
    return m_shared->access.fields;
}

std::shared_ptr<ListCoverage> CSonnexDoc::Coverage() const {
    return m_shared->coverage;
}

// Empty until a build has succeeded, and again while a rebuild is replacing the table. The name is
// a copy: code that goes on to use the table must hold the build lock if a build on the list
// thread could drop it meanwhile.
std::string CSonnexDoc::GetListTable() const {
    std::lock_guard state(m_shared->stateLock);
    return m_shared->listTable;
}

// The number stored by the last build, removal, crop or paste; no query runs here, so it does not
// wait for the index connection.
int32_t CSonnexDoc::GetCallCount() const {
    std::lock_guard state(m_shared->stateLock);
    return m_shared->count;
}

bool CSonnexDoc::IsModified() const {
    std::lock_guard state(m_shared->stateLock);
    return m_shared->modified;
}

void CSonnexDoc::SetModified(bool modified) {
    std::lock_guard state(m_shared->stateLock);
    m_shared->modified = modified;
}

void CSonnexDoc::SetReportList(std::vector<std::string> paths) {
    std::lock_guard lock(g_reportsLock);
    g_reports = std::move(paths);
}

std::vector<std::string> CSonnexDoc::GetReportList() {
    std::lock_guard lock(g_reportsLock);
    return g_reports;
}

// The result is the modified flag, not success: it tells whether views have something to redraw,
// and stays true when an earlier change is still unsaved. Success is recorded in shared.failed.
// Exceptions from the work itself are logged and turned into that flag, so a job on the list
// thread ends normally.
bool CSonnexDoc::Build(Shared& shared, bool empty) {
    std::lock_guard build(shared.buildLock);
    MainLog()->Log("ZelList - Creating calls list...\n");
    auto lock = shared.index->UseConnection();
    const auto connection = shared.index->GetConnection();
    ZelFilterConfig filter;
    ListAccess access;
    std::string oldTable;
    {
        // Filter and access are copied, so that a build uses one consistent pair from start to end
        // and SetFilter need not wait for a long query.
        std::lock_guard state(shared.stateLock);
        filter = shared.filter;
        access = shared.access;
        oldTable = shared.listTable;
    }
    // A document's list has the same name in each build, so the old table has to be dropped before
    // the new one can be created.
    const std::string table = list_jobs::TableName("SNX2_list%X", shared.identity);
    bool failed = true;
    try {
        shared.coverage->Forget();
        // This comes before the checks below: a refused or failed rebuild leaves no list at all
        // rather than one that no longer fits the filter. The count goes to 0 with it, and the
        // modified flag makes the views drop what they show.
        if (!oldTable.empty()) {
            Exec(connection, "DROP TABLE IF EXISTS [" + oldTable + "];");
            std::lock_guard state(shared.stateLock);
            shared.listTable.clear();
            shared.count = 0;
            shared.modified = true;
        }

        // Which calls match a number tells the number: a query may test only fields the
        // user may see.
        if (const char* field = HiddenCriterion(filter, access.fields)) {
            MainLog()->Log(
                "ZelList - *** ERROR *** The query tests '%s', which the user may not see.\n",
                field);
            throw std::runtime_error("query by a hidden field");
        }
        ZelSQLFilter sqlFilter(filter, connection);
        SQLCondition where = sqlFilter.GetWhere();
        std::string condition = RestrictToAccess(where.Text(), access);
        if (!condition.empty())
            condition = "WHERE " + condition;

        // The call id is the table's row id: a view looks a call up in the list by key, with
        // no index of the list to build first.
        const std::string create =
            sqlrun::Fill("CREATE TEMP TABLE [{{table_name}}] ([call_id] INTEGER PRIMARY KEY);",
                         "table_name", table);
        // An empty list needs only the CREATE statement. Otherwise creation and filling are run
        // separately, because the bound values belong to the INSERT alone.
        std::string sql =
            empty ? create
                  : "INSERT INTO [{{table_name}}] ([call_id]) SELECT [calls].[call_id] AS "
                    "[call_id] FROM {{joined_calls}} {{condition}};";
        // The condition is filled in last: it holds text from the filter and folder paths, and
        // braces in it must not be taken for a placeholder by a later step.
        sql =
            sqlrun::Fill(sqlrun::Fill(sqlrun::Fill(sql, "joined_calls", ZelSQLFilter::kJoinedCalls),
                                      "table_name", table),
                         "condition", condition);
        MainLog()->Log("DBList - Querying database. query: %s.\n",
                       (empty ? sql : create + " " + sql).c_str());

        if (!empty && !Exec(connection, create))
            throw std::runtime_error("create failed");
        auto statement = ODBCClient::AllocStatement(connection);
        bool ok;
        // Without parameters the text can run directly. With them the order is fixed: prepare,
        // bind, execute, each step depending on the one before; the values are logged on failure
        // because the logged SQL shows only markers.
        if (empty || where.Parameters().empty()) {
            ok = ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement));
        } else {
            ok = ODBCClient::Succeeded(ODBCClient::Prepare(*statement, sql)) &&
                 where.Bind(*statement) && ODBCClient::Succeeded(ODBCClient::Execute(*statement));
            if (!ok)
                ODBCClient::LogBoundValues(*statement, where.Parameters());
        }
        if (!ok) {
            // The name is not published yet, so the next build would see no old table to drop and
            // its CREATE would fail on this leftover.
            Exec(connection, "DROP TABLE IF EXISTS [" + table + "];");
            throw std::runtime_error("select failed");
        }
        {
            // The name is published once the table is filled, so whoever reads it under the state
            // lock does not get a half-filled list.
            std::lock_guard state(shared.stateLock);
            shared.listTable = table;
        }
        if (!empty)
            shared.coverage->Measure(connection, table);
        // A server keeps its own memory.
        if (connection->Dialect().IsSQLite() && !Exec(connection, "PRAGMA shrink_memory;"))
            MainLog()->Log("ZelList - ### WARNING ### \"PRAGMA shrink_memory\"  failed.\n");
        // Counted from the table itself; a failed count of -1 is stored and logged as 0, and the
        // build still counts as done.
        const int64_t count = CountRows(connection, table);
        {
            std::lock_guard state(shared.stateLock);
            shared.modified = true;
            shared.count = static_cast<int32_t>(std::max<int64_t>(count, 0));
        }
        MainLog()->Log("ZelList - Done creating calls list. %ld matching entries found.\n",
                       static_cast<long>(std::max<int64_t>(count, 0)));
        failed = false;
    } catch (const ODBCRowSet::Exception& error) {
        MainLog()->Log(
            "ZelList - *** ERROR *** Database exception '%s' while creating calls list.\n",
            error.what());
    } catch (const std::exception& error) {
        MainLog()->Log("ZelList - *** ERROR *** std exception '%s' while creating calls list.\n",
                       error.what());
    } catch (...) {
        MainLog()->Log("ZelList - *** ERROR *** while creating calls list.\n");
    }

    // Reached on success and after each of the handlers above, so the flag describes the latest
    // build, not an earlier one.
    std::lock_guard state(shared.stateLock);
    shared.failed = failed;
    return shared.modified;
}

bool CSonnexDoc::BuildFailed() const {
    std::lock_guard state(m_shared->stateLock);
    return m_shared->failed;
}

// Runs the build on the caller's thread and returns when the list is there. The signals go out
// after Build has released its locks; the modified flag stays set, and a caller that loads a saved
// list clears it itself, as OnOpenDocument does.
bool CSonnexDoc::CreateCallsList(bool empty) {
    const bool modified = Build(*m_shared, empty);
    if (modified)
        emit updateAllViews(kHintCallsChanged);
    if (BuildFailed())
        emit buildFailed();
    return modified;
}

void CSonnexDoc::CreateCallsListAsync(bool empty) {
    // Counts builds that overlap: with two requested in a row, buildingChanged(true) goes out with
    // the first (0 to 1) and buildingChanged(false) when the second is done (1 to 0), so the views
    // see one busy period.
    if (m_building++ == 0)
        emit buildingChanged(true);
    // The job captures the shared block and not the document, which may be closed while the build
    // runs; the completion step is the part that touches the document.
    list_jobs::Run(
        this, [shared = m_shared, empty] { Build(*shared, empty); },
        [this] {
            if (--m_building == 0)
                emit buildingChanged(false);
            // Must be asked before SetModified(false) below: the flag is how the build says that
            // the list changed, and clearing it first would leave the views with the old table.
            if (IsModified())
                emit updateAllViews(kHintCallsChanged);
            // Built from its source (opened or refreshed), the list holds nothing to save; the
            // edits that follow mark it changed.
            SetModified(false);
            if (BuildFailed())
                emit buildFailed();
        });
}

// Failure is logged and reads as 0, so Remove and Export treat a table that cannot be counted like
// an empty one. Takes the connection lock itself; Export calls it with that lock already held, so
// the lock must allow being taken twice by one thread.
int32_t CSonnexDoc::GetCount(const std::string& table) {
    auto lock = m_index->UseConnection();
    const std::string sql = "SELECT Count() FROM [" + table + "];";
    const int64_t count = CountRows(m_index->GetConnection(), table);
    if (count < 0) {
        MainLog()->Log("ZelList - *** ERROR *** while deleting count from list. sql: %s\n",
                       sql.c_str());
        return 0;
    }
    return static_cast<int32_t>(count);
}

// With a list of 1, 2, 3, 4 and a table of 2, 4, 9, the list becomes 1, 3; an id that is not in
// the list is ignored. Recordings and their index entries stay untouched, since rows go from the
// list table alone.
void CSonnexDoc::Remove(const std::string& table) {
    const std::string listTable = GetListTable();
    if (table.empty() || listTable.empty() || GetCount(table) == 0)
        return;
    MainLog()->Log("ZelList - Remove...\n");
    {
        auto lock = m_index->UseConnection();
        const std::string sql = "DELETE FROM [" + listTable +
                                "] WHERE [call_id] IN (SELECT [call_id] FROM [" + table + "]);";
        if (!Exec(m_index->GetConnection(), sql))
            MainLog()->Log("ZelList - *** ERROR *** while deleting calls from list. sql: %s\n",
                           sql.c_str());
    }
    MainLog()->Log("ZelList - Remove done.\n");
    // The count follows the list, so that the status line tells the truth.
    const int32_t count = GetCount(listTable);
    {
        std::lock_guard state(m_shared->stateLock);
        m_shared->modified = true;
        m_shared->count = count;
    }
    emit updateAllViews(kHintCallsChanged);
}

// The opposite of Remove: with a list of 1, 2, 3, 4 and a table of 2, 4, 9, the list becomes 2, 4.
// A table without rows is not turned away as in Remove; it empties the list. Its ids must not be
// NULL, because NOT IN is then true for no row and nothing would be deleted.
void CSonnexDoc::Crop(const std::string& table) {
    const std::string listTable = GetListTable();
    if (table.empty() || listTable.empty())
        return;
    {
        auto lock = m_index->UseConnection();
        const std::string sql = "DELETE FROM [" + listTable +
                                "] WHERE [call_id] NOT IN (SELECT [call_id] FROM [" + table + "]);";
        if (!Exec(m_index->GetConnection(), sql))
            MainLog()->Log("ZelList - *** ERROR *** while cropping list.\n");
    }
    const int32_t count = GetCount(listTable);
    {
        std::lock_guard state(m_shared->stateLock);
        m_shared->modified = true;
        m_shared->count = count;
    }
    emit updateAllViews(kHintCallsChanged);
}

bool CSonnexDoc::OnOpenDocument(const std::string& path) {
    // Held until the file's names are in the filter and the list is built from them, so that no
    // build on the list thread comes in between.
    std::lock_guard build(m_shared->buildLock);
    m_namesOpened = 0;
    if (path.empty())
        return false;
    MainLog()->Log("ZelList - Opening file '%s'...\n", path.c_str());
    std::vector<std::string> names;
    if (!LoadFileList(path, names)) {
        MainLog()->Log("ZelList - Error loading file names.\n");
        return false;
    }
    // Taken, like the count below, before the names are moved into the filter, which leaves this
    // vector in an unspecified state. A file without names gives an empty list table without
    // running a query.
    const bool empty = names.empty();
    m_namesOpened = static_cast<int32_t>(names.size());
    {
        std::lock_guard state(m_shared->stateLock);
        m_shared->filter.fileList = std::move(names);
    }
    // The result is not used: true from OnOpenDocument means that the file could be read. A failed
    // build is told by the buildFailed signal, and m_namesOpened against GetCallCount shows how
    // many names found no call.
    CreateCallsList(empty);
    // Just opened, the list is as its file holds it: nothing to save.
    SetModified(false);
    m_savedPath = path;
    MainLog()->Log("ZelList - Done opening file '%s'. %ld calls inported\n", path.c_str(),
                   static_cast<long>(GetCallCount()));
    return true;
}

// A document without a list table writes a file with no calls. The modified flag is cleared and
// the path remembered after the write has succeeded, so a failed save leaves the list marked as
// unsaved.
bool CSonnexDoc::SaveList(const std::string& path) {
    const std::string listTable = GetListTable();
    std::vector<std::string> paths;
    if (!listTable.empty() && !list_clipboard::ReadCallPaths(*m_index, listTable, paths))
        return false;
    if (!SaveFileList(paths, path))
        return false;
    SetModified(false);
    m_savedPath = path;
    return true;
}

// Modes 0, 1 and 2 search the column at that index in kColumns, and 3 searches all of them;
// kFields must keep the same order, since it decides whether the column may be seen. Returns the
// name of a table of call ids, which may have no rows, or an empty string when the search was
// refused, there is no list or the SQL failed.
std::string CSonnexDoc::Search(int mode, const std::string& text) {
    static const char* const kColumns[] = {"[extensions].[name]", "[calls].[callerid]",
                                           "[calls].[comment]"};
    static const char* const kFields[] = {zel_field::kExtension, zel_field::kCallerId,
                                          zel_field::kComment};
    if (mode < 0 || mode > 3)
        return {};
    const ZelFieldAccess fields = FieldAccess();
    std::string pattern = text;
    // A text with a wildcard is used as typed, so "12*" becomes "12%" and finds values that start
    // with 12. A text without one is searched anywhere: "12" becomes "%12%".
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    if (pattern.find('%') == std::string::npos)
        pattern = "%" + pattern + "%";

    // The pattern is a bound value: the text the user typed never becomes part of the SQL.
    std::string condition;
    std::vector<std::string> values;
    // Adds one marker and one copy of the pattern for each column, so the two stay in step for
    // binding. In mode 3 a hidden field is left out and the others are still searched; with mode 1
    // and a hidden caller id no condition remains and the search is refused.
    for (int column = 0; column < 3; ++column) {
        if ((mode != 3 && mode != column) || !fields.Sees(kFields[column]))
            continue;
        if (!condition.empty())
            condition += " OR ";
        condition += std::string(kColumns[column]) + " LIKE ?";
        values.push_back(pattern);
    }
    if (condition.empty()) {
        MainLog()->Log(
            "ZelList - ### WARNING ### Search refused: the user may not see the field.\n");
        return {};
    }

    // A build on the list thread replaces the list table: wait for it.
    std::lock_guard build(m_shared->buildLock);
    const std::string listTable = GetListTable();
    if (listTable.empty())
        return {};
    // One result table per document: the next search drops it, so a caller must be done with the
    // earlier result by then.
    const std::string result = list_jobs::TableName("SNX2_SearchResult%X", m_shared->identity);
    // In SQLite a table name right after IN stands for its rows and must have a single column,
    // which the list table has. This keeps the result within the calls of the list.
    std::string sql =
        "CREATE TEMP TABLE [{{result_table}}] AS SELECT [calls].[call_id] AS [call_id] FROM "
        "[calls] INNER JOIN [folders] ON [folders].[folder_id]=[calls].[folder_id] INNER JOIN "
        "[extensions] ON [extensions].[extension_id]=[calls].[extension_id] WHERE "
        "({{condition}}) AND [calls].[call_id] IN [{{calls_table}}];";
    sql = sqlrun::Fill(
        sqlrun::Fill(sqlrun::Fill(sql, "result_table", result), "condition", condition),
        "calls_table", listTable);
    const std::string drop = "DROP TABLE IF EXISTS [" + result + "];";
    auto lock = m_index->UseConnection();
    const auto connection = m_index->GetConnection();
    auto statement = sqlrun::NewStatement(connection);
    if (!Exec(connection, drop) || !statement || !sqlrun::ExecBound(*statement, sql, values)) {
        MainLog()->Log("ZelList - *** ERROR ** SQL: %s\n", (drop + " " + sql).c_str());
        return {};
    }
    return result;
}

void CSonnexDoc::Paste() {
    MainLog()->Log("ZelList - Pasting from clipboard...\n");
    const std::string clipboard = list_clipboard::ReadClipboard(*m_index);
    PasteTable(clipboard);
}

// Adds ids to the list without taking any out. With a list of 1, 2 and a table of 2, 3, 3 the list
// becomes 1, 2, 3: DISTINCT removes the repeated 3, and OR IGNORE skips the 2 that the primary key
// already holds.
void CSonnexDoc::PasteTable(const std::string& clipboard) {
    if (clipboard.empty())
        return;
    // A list still being built gets its table when the build is done: an empty one made now
    // would be dropped by it, and the build's own would replace what was pasted.
    if (IsBuilding()) {
        MainLog()->Log("ZelList - ### WARNING ### List is being built; nothing pasted.\n");
        return;
    }
    // Pasting into a document that has no list yet makes an empty one first. The name is read
    // again afterwards, as that build may fail and leave none.
    if (GetListTable().empty())
        CreateCallsList(true);
    const std::string listTable = GetListTable();
    if (listTable.empty())
        return;
    ListAccess access;
    {
        std::lock_guard state(m_shared->stateLock);
        access = m_shared->access;
    }
    // Ids copied elsewhere pass the same restrictions as the calls of a list built here.
    const std::string restriction = RestrictToAccess({}, access);
    // The joins are there for the restriction, which names columns of calls and folders; being
    // inner joins, they also drop ids that the index no longer has.
    std::string sql = restriction.empty()
                          ? "INSERT OR IGNORE INTO [{{doc_table}}] ([call_id]) SELECT DISTINCT "
                            "[{{cb_table}}].[call_id] FROM [{{cb_table}}];"
                          : "INSERT OR IGNORE INTO [{{doc_table}}] ([call_id]) SELECT DISTINCT "
                            "[{{cb_table}}].[call_id] FROM (([{{cb_table}}] INNER JOIN [calls] ON "
                            "[calls].[call_id]=[{{cb_table}}].[call_id]) INNER JOIN [folders] ON "
                            "[folders].[folder_id]=[calls].[folder_id]) WHERE {{restriction}};";
    sql =
        sqlrun::Fill(sqlrun::Fill(sqlrun::Fill(sql, "doc_table", listTable), "cb_table", clipboard),
                     "restriction", restriction);
    {
        auto lock = m_index->UseConnection();
        if (!Exec(m_index->GetConnection(), sql))
            MainLog()->Log(
                "ZelList - ### WARNING ### could not update table from clipboard. SQL: %s\n",
                sql.c_str());
    }
    // The coverage was measured on the list before the paste and no longer fits its calls.
    m_shared->coverage->Forget();
    const int32_t count = GetCount(listTable);
    {
        std::lock_guard state(m_shared->stateLock);
        m_shared->modified = true;
        m_shared->count = count;
    }
    MainLog()->Log("ZelList - Pasting from clipboard.  Table updated. count:%ld\n",
                   static_cast<long>(count));
    emit updateAllViews(kHintCallsChanged);
}

// Changes the index first and then the recordings' headers, so the result tells whether the index
// was changed; a recording that could not be written is logged by SetItemsHeaderField. The
// selection table must have the call id as its only column, because its name stands directly after
// IN.
bool CSonnexDoc::MarkImportant(const std::string& selection, bool value) {
    MainLog()->Log("ZelList - marking important in calls: value: %s ...\n",
                   value ? "true" : "false");
    if (selection.empty())
        return false;
    if (!MayModify(value ? "mark calls as important" : "mark calls as not important"))
        return false;
    {
        auto lock = m_index->UseConnection();
        std::string sql =
            "UPDATE [calls] SET [important]='{{value}}' WHERE [calls].[call_id] IN [{{table}}]";
        sql = sqlrun::Fill(sqlrun::Fill(sql, "value", value ? "1" : "0"), "table", selection);
        if (!Exec(m_index->GetConnection(), sql)) {
            MainLog()->Log("ZelList - *** ERROR ** SQL: %s\n", sql.c_str());
            return false;
        }
    }
    SetItemsHeaderField(selection, "important", value ? 1 : 0);
    MainLog()->Log("ZelList - done writing calls\n");
    emit updateAllViews(kHintValuesChanged);
    return true;
}

void CSonnexDoc::SetItemsHeaderField(const std::string& selection, const std::string& field,
                                     uint32_t value) {
    if (!MayModify("set the header field '" + field + "' of calls"))
        return;
    std::vector<std::string> paths;
    try {
        // The lock ends with this block, before any recording is opened: rewriting many files
        // would otherwise keep the index connection from other threads.
        auto lock = m_index->UseConnection();
        const std::string sql =
            "SELECT ([folders].[path] || '/' || [calls].[file_name]) as [full_path] FROM "
            "[calls],[folders] WHERE [calls].[call_id] IN (SELECT [call_id] FROM [" +
            selection + "]) AND [folders].[folder_id] = [calls].[folder_id];";
        if (!ReadTexts(m_index->GetConnection(), sql, paths))
            throw std::runtime_error("select failed");
    } catch (const std::exception& error) {
        MainLog()->Log("ZelList - *** ERROR *** std exception '%s' while setting a header field.\n",
                       error.what());
        paths.clear();
    }
    const std::string key = "Header.<xmlattr>." + field;
    const std::string shown = std::to_string(value);
    for (const std::string& path : paths) {
        ZelFile recording;
        bool ok = false;
        try {
            if (recording.Open(path)) {
                // The fallback value + 1 differs from value for every input, even where it wraps
                // to 0, so a header that falls back to it is rewritten. Setting 1 on a header that
                // already holds 1 leaves the file untouched and counts as done.
                const bool present = !recording.GetHeaderText(key).empty();
                if (!present || recording.GetHeaderU32(key, value + 1) != value) {
                    recording.SetHeaderU32(key, value);
                    // The log entry saves the recording with it; one that could not be added
                    // leaves the header to be saved on its own.
                    ok = LogToFile(recording, "Set field '%s' to %s", field.c_str(),
                                   shown.c_str()) ||
                         recording.Save();
                } else {
                    ok = true;
                }
            }
        } catch (const std::exception&) {
            ok = false;
        }
        // Each recording stands alone: one that cannot be opened or written is logged, and the
        // loop goes on with the next.
        if (!ok)
            MainLog()->Log(
                "Zel File - *** ERROR *** Could not set header item. File: '%s', Item:'%s'. New "
                "value was set to be '%s'.\n",
                path.c_str(), field.c_str(), shown.c_str());
        recording.Close(false);
    }
    emit updateAllViews(kHintValuesChanged);
}

// Records in the index whether the call has bookmarks at all; the bookmarks themselves are not
// written here. An id of 0 means that the index does not know the path.
bool CSonnexDoc::UpdateBookmarks(const std::vector<Bookmark>& bookmarks, const std::string& path) {
    MainLog()->Log("ZelList - Updating bookmarks for call: %s, n:%d...\n", path.c_str(),
                   static_cast<int>(bookmarks.size()));
    if (!MayModify("change the bookmarks of '" + path + "'"))
        return false;
    auto lock = m_index->UseConnection();
    const uint64_t callId = m_index->GetCallID(path);
    if (callId == 0) {
        MainLog()->Log("ZelList - *** ERROR ** Could not get call id for call: %s\n", path.c_str());
        return false;
    }
    if (!m_index->SetBookmarksFlag(callId, !bookmarks.empty()))
        return false;
    // Released before the signal, because directly connected slots run inside emit and would
    // otherwise work with the connection still held.
    lock.unlock();
    emit updateAllViews(kHintValuesChanged);
    MainLog()->Log("ZelList - Done updating bookmarks for call: %s\n", path.c_str());
    return true;
}

// Asks for the right to score calls, not the right to modify them that guards the other changes,
// so a user may hold one without the other.
bool CSonnexDoc::SaveScore(const std::string& path, const ZelScoreForm& page) {
    MainLog()->Log("ZelList - Saving score for call: %s...\n", path.c_str());
    if (!ZelSecurity::Instance()->PermitChange(ZelRight::kScoreCalls,
                                               "save a score of '" + path + "'"))
        return false;
    auto lock = m_index->UseConnection();
    const uint64_t callId = m_index->GetCallID(path);
    if (callId == 0) {
        MainLog()->Log("ZelList - *** ERROR ** Could not get call id for call: %s\n", path.c_str());
        return false;
    }
    if (!m_index->UpdateScore(callId, page)) {
        MainLog()->Log("ZelList - *** ERROR ** Could not save score info. Database error\n");
        return false;
    }
    lock.unlock();
    emit updateAllViews(kHintValuesChanged);
    MainLog()->Log("ZelList - Done saving score for call.\n");
    return true;
}

bool CSonnexDoc::MayModify(const std::string& change) {
    return ZelSecurity::Instance()->PermitChange(ZelRight::kModifyCallFiles, change);
}

// Answers whether the right is held without naming a change; code about to make one uses the
// overload above, which passes the description on to PermitChange.
bool CSonnexDoc::MayModify() {
    return ZelSecurity::Instance()->HasRight(ZelRight::kModifyCallFiles);
}

// The form SaveComment writes to both the recording and the index, so that the two agree. A
// comment of white space alone is stored as empty.
std::string CSonnexDoc::StoredComment(const std::string& text) {
    return Trim(text);
}

bool CSonnexDoc::SaveComment(const std::string& path, const std::string& text) {
    MainLog()->Log("ZelList - Saving comment for call: %s...\n", path.c_str());
    if (!MayModify("change the comment of '" + path + "'"))
        return false;
    uint64_t callId;
    {
        // The id is looked up before the recording is opened, so a call unknown to the index
        // changes no file. The lock is dropped again while the file is written.
        auto lock = m_index->UseConnection();
        callId = m_index->GetCallID(path);
    }
    if (callId == 0) {
        MainLog()->Log("DBList - *** ERROR ** Could not get call id for call: %s\n", path.c_str());
        return false;
    }
    const std::string comment = StoredComment(text);
    ZelFile recording;
    try {
        if (!recording.Open(path)) {
            MainLog()->Log("DBList - *** ERR0R *** Could not open file '%s'.\n", path.c_str());
            return false;
        }
        recording.SetComment(comment);
        if (!recording.Save()) {
            MainLog()->Log("DBList - Error while saving comment '%s' to file '%s'.\n",
                           comment.c_str(), path.c_str());
            recording.Close(false);
            return false;
        }
        // Comes after the comment is saved, and its result is not used: a log entry that cannot be
        // added does not undo the comment.
        LogToFile(recording, "Modified comment");
    } catch (const std::exception&) {
        MainLog()->Log("DBList - Error while saving comment '%s' to file '%s'.\n", comment.c_str(),
                       path.c_str());
        return false;
    }
    MainLog()->Log("DBList - Saved comment '%s' to file '%s'.\n", comment.c_str(), path.c_str());
    LogSecurity("DBList - Saved comment '%s' to file '%s'.\n", comment.c_str(), path.c_str());
    recording.Close(false);
    {
        // The index follows the recording, so a comment that could not be saved to the file does
        // not show up in lists. False here means that the recording already holds the new comment
        // and the index does not.
        auto lock = m_index->UseConnection();
        if (!m_index->SetComment(callId, comment))
            return false;
    }
    emit updateAllViews(kHintValuesChanged);
    return true;
}

// Turns the selection into a temporary table of files, reads its paths and hands them to the
// handler. An empty handler means that no receiver is installed, which is logged with the number
// of calls. Errors, including those the handler throws, end here in the log.
void CSonnexDoc::Export(const std::string& selection, const char* name,
                        const PathsHandler& handler) {
    MainLog()->Log("ZelList - %s()...\n", name);
    std::string table;
    try {
        std::vector<std::string> paths;
        {
            // Held for making and reading the table, and released before the handler runs: that
            // may take long, and the one of ExportToWav takes the connection again.
            auto lock = m_index->UseConnection();
            table = m_index->MakeFileList(selection);
            if (!table.empty() && GetCount(table) > 0 &&
                !ReadTexts(m_index->GetConnection(), "SELECT * FROM [" + table + "];", paths))
                throw std::runtime_error("query failed");
        }
        if (!table.empty()) {
            if (!paths.empty() && handler)
                handler(paths);
            else if (!paths.empty())
                MainLog()->Log("ZelList - %s() is not available yet; %d calls not handed over.\n",
                               name, static_cast<int>(paths.size()));
            MainLog()->Log("ZelList - %s() done.\n", name);
        }
    } catch (const std::exception& error) {
        MainLog()->Log("ZelList - *** ERROR *** %s() failed. exception: %s\n", name, error.what());
    } catch (...) {
        MainLog()->Log("ZelList - *** ERROR *** %s() failed.\n", name);
    }
    // Outside the try block, so that the temporary table is dropped after a failure as well; its
    // name is declared before the block for this reason.
    if (!table.empty()) {
        auto lock = m_index->UseConnection();
        Exec(m_index->GetConnection(), "DROP TABLE IF EXISTS [" + table + "];");
    }
}

void CSonnexDoc::ExportToEmail(const std::string& selection) {
    const MailSender sender = g_mailSender;
    Export(selection, "ExportToEmail", sender);
}

void CSonnexDoc::ExportToWav(const std::string& selection) {
    // A copy: the exporter may install another while it runs.
    const WavExporter exporter = g_wavExporter;
    PathsHandler handler;
    // Set only when there is an exporter: a lambda around an empty one would look like a working
    // handler to Export and throw when called. Capturing by reference is enough because Export
    // calls it before returning, and the directions are not queried when there are no paths.
    if (exporter)
        handler = [&](const std::vector<std::string>& paths) {
            std::unordered_map<std::string, char> directions;
            {
                auto lock = m_index->UseConnection();
                directions = m_index->GetDirections(selection);
            }
            exporter(paths, directions);
        };
    Export(selection, "ExportToWav", handler);
}

void CSonnexDoc::SetWavExporter(WavExporter exporter) {
    g_wavExporter = std::move(exporter);
}

void CSonnexDoc::SetMailSender(MailSender sender) {
    g_mailSender = std::move(sender);
}

// An index outside the list is ignored. The definition is copied out, so the lock is free again
// before the report is started.
void CSonnexDoc::OpenReport(int index) {
    std::string definition;
    {
        std::lock_guard lock(g_reportsLock);
        if (index < 0 || static_cast<size_t>(index) >= g_reports.size())
            return;
        definition = g_reports[static_cast<size_t>(index)];
    }
    OpenReportFile(definition);
}

void CSonnexDoc::OpenReportFile(const std::string& definition) {
    // Built on the list thread: the index connection may be busy with a scan pass, and a big
    // list takes a moment to copy; the window keeps answering meanwhile.
    const list_report::Facts facts{ZelSecurity::Instance()->CurrentUserName(),
                                   m_title.toStdString(), FieldAccess()};
    auto result = std::make_shared<list_report::Result>();
    list_jobs::Run(
        this,
        [shared = m_shared, facts, result] {
            // Taken before the connection, as in Build, and held while the table is copied: a
            // rebuild could otherwise drop it in the middle. Without a list the result stays
            // blank, and the completion step reports a failure.
            std::lock_guard build(shared->buildLock);
            const std::string table = [&] {
                std::lock_guard state(shared->stateLock);
                return shared->listTable;
            }();
            if (table.empty())
                return;
            auto lock = shared->index->UseConnection();
            *result = list_report::Build(shared->index->GetConnection(), table, facts,
                                         list_report::NewReportFile());
        },
        [this, result, definition] {
            if (result->connectionString.empty()) {
                MainLog()->Log("ZelList - *** ERROR *** Failed to create report database.\n");
                emit reportFailed();
                return;
            }
            // Three parts divided by "|": the leading ".\", the connection string and the report
            // definition.
            const std::string path = ".\\|" + result->connectionString + "|" + definition;
            MainLog()->Log("ZelList - Opening Report '%s'\n", path.c_str());
            // Named after the list and the report, so that reports over one list tell apart.
            const QString report = QFileInfo(QString::fromStdString(definition)).completeBaseName();
            emit reportReady(QString::fromStdString(path),
                             m_title + QStringLiteral(" - ") +
                                 QString::fromStdString(LoadString(304)) + QStringLiteral(": ") +
                                 report);
        });
}

// Runs the current filter again on the list thread. The table is made anew, so calls pasted,
// removed or cropped since the last build are lost from it, and the list then counts as
// unmodified.
void CSonnexDoc::Refresh() {
    CreateCallsListAsync(false);
}
