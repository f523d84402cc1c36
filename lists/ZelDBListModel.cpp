/*
 * Shows a call list as a Qt table without holding its rows in memory. A job on the list thread
 * writes the call ids, in the chosen order, to a temporary view table whose row numbers are the
 * item numbers plus one; ApplyBuild then swaps that table in on the user-interface thread. Cells
 * are read from a window of rows fetched in one block around the item asked for, so painting
 * seldom touches the database. Statements run under the index connection's lock, which painting
 * only tries for and other paths wait for. Selection and focus survive a rebuild because they are
 * carried over as call ids.
 */
#include "lists/ZelDBListModel.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/QmLogger.h"
#include "db/ODBCField.h"
#include "db/ODBCRowSet.h"
#include "db/SqlRun.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelDBCache.h"
#include "lists/CSonnexDoc.h"
#include "lists/ListCoverage.h"
#include "lists/ListJobs.h"
#include "lists/ZelListFormat.h"
#include "settings/XMLSettings.h"

namespace {

using namespace list_columns;

// Painting that found the connection busy asks for its cells again after this long.
constexpr int kRetryMs = 50;
// Column changes that follow each other within this time end in one write of the settings.
constexpr int kSaveDelayMs = 100;

// The caller holds the connection lock. A statement that cannot be made counts as a failure, just
// like one that cannot be run.
bool Exec(const ODBCClient::ConnectionPtr& connection, const std::string& sql) {
    auto statement = sqlrun::NewStatement(connection);
    return statement && sqlrun::Exec(*statement, sql);
}

// Every row's first column as a 64-bit number; false when the query fails.
bool ReadNumbers(const ODBCClient::ConnectionPtr& connection, const std::string& sql,
                 std::vector<int64_t>& numbers) {
    auto statement = sqlrun::NewStatement(connection);
    if (!statement || !ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)))
        return false;
    // NULL values are skipped, so the vector can be shorter than the result. Values are appended,
    // so what the vector held before stays in front.
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
        SQLBIGINT value = 0;
        SQLLEN indicator = 0;
        if (ODBCClient::Succeeded(SQLGetData(statement->Handle(), 1, SQL_C_SBIGINT, &value,
                                             sizeof value, &indicator)) &&
            indicator != SQL_NULL_DATA)
            numbers.push_back(value);
    }
    return true;
}

// Reads the first row only, so a query with more columns or rows also works. An empty result
// counts as a failure, and the number then keeps the value the caller gave it.
bool ReadNumber(const ODBCClient::ConnectionPtr& connection, const std::string& sql,
                int64_t& number) {
    std::vector<int64_t> numbers;
    if (!ReadNumbers(connection, sql, numbers) || numbers.empty())
        return false;
    number = numbers.front();
    return true;
}

// Inner joins drop a call that lacks its folder or extension row, so such a call gets no place in
// a view ordered through this. The window query uses left joins instead, as it must keep a row for
// each place already given out.
const char* const kJoin =
    "(([calls] INNER JOIN [folders] ON [calls].[folder_id]=[folders].[folder_id]) INNER JOIN "
    "[extensions] ON [calls].[extension_id]=[extensions].[extension_id])";

}  // namespace

// The window of rows, bound column by column.
struct ZelDBListModel::Rows {
    // Registers each field with its alias and the SQL that yields it. The expressions name
    // [calls], [folders] and [extensions], so the query in CacheCallsLocked, which takes its
    // column list from here, must join all three. A new field needs its member below and a line
    // here.
    explicit Rows(ODBCClient::ConnectionPtr connection) : rowSet(std::move(connection)) {
        rowSet.AddExpression(callId, "[call_id]", "[calls].[call_id]");
        rowSet.AddExpression(encrypted, "[encrypted]", "[calls].[encrypted]");
        rowSet.AddExpression(important, "[important]", "[calls].[important]");
        rowSet.AddExpression(bookmarks, "[bookmarks]", "[calls].[bookmarks]");
        rowSet.AddExpression(hasScore, "[has_score]", "[calls].[has_score]");
        rowSet.AddExpression(silenced, "[silenced]", "[calls].[silenced]");
        rowSet.AddExpression(dialledId, "[dialledid]", "[calls].[dialledid]");
        rowSet.AddExpression(terminal, "[terminal]", "[extensions].[name]");
        rowSet.AddExpression(direction, "[direction]", "[calls].[direction]");
        rowSet.AddExpression(callerId, "[callerid]", "[calls].[callerid]");
        rowSet.AddExpression(dateTime, "[date_Time]", "[calls].[date_Time]");
        rowSet.AddExpression(duration, "[duration]", "[calls].[duration]");
        rowSet.AddExpression(ringDuration, "[ring_duration]", "[calls].[ring_duration]");
        rowSet.AddExpression(fileName, "[file_name]", "[calls].[file_name]");
        rowSet.AddExpression(comment, "[comment]", "[calls].[comment]");
        rowSet.AddExpression(score, "[score]", "[calls].[score]");
        rowSet.AddExpression(system, "[system]", "[calls].[system]");
        rowSet.AddExpression(fullPath, "[full_path]", kFullPathExpression);
        rowSet.AddExpression(path, "[path]", "[folders].[path]");
        rowSet.AddExpression(created, "[file_create_date]", "[calls].[file_create_date]");
        rowSet.AddExpression(modified, "[file_modified_date]", "[calls].[file_modified_date]");
        rowSet.AddExpression(durationMeasured, "[duration_measured]",
                             "[calls].[duration_measured]");
    }

    ODBCRowSet rowSet;
    ODBCField<uint64_t> callId;
    ODBCField<bool> encrypted, important, bookmarks, hasScore, silenced;
    ODBCField<ODBCNarrowText, 32> dialledId;
    ODBCField<ODBCWideText, 260> terminal;
    ODBCField<ODBCNarrowText, 2> direction;
    ODBCField<ODBCNarrowText, 32> callerId;
    ODBCField<SQL_TIMESTAMP_STRUCT> dateTime;
    ODBCField<uint32_t> duration, ringDuration;
    ODBCField<ODBCWideText, ZelCallsDatabase::kNameBytes> fileName;
    ODBCField<ODBCNarrowText, 1024> comment;
    ODBCField<ODBCWideText, 1024> score;
    ODBCField<ODBCNarrowText, 16> system;
    ODBCField<ODBCWideText, ZelCallsDatabase::kFullPathBytes> fullPath;
    ODBCField<ODBCWideText, ZelCallsDatabase::kPathBytes> path;
    ODBCField<SQL_TIMESTAMP_STRUCT> created, modified;
    ODBCField<bool> durationMeasured;
};

// What the list thread's jobs and the model share: the tables the model's jobs made, so that
// the last job of a closed model drops whatever is left.
struct ZelDBListModel::Shared {
    // Held by the jobs as well, so the index outlives the model and the document until the last
    // queued job is done.
    std::shared_ptr<ZelDBCache> index;
    // Guards the table names. It is taken while the connection lock is already held; taking the
    // two the other way round could deadlock.
    std::mutex lock;
    std::set<std::string> tables;
};

// Filled on the list thread and read by ApplyBuild after the job has ended, so it needs no lock.
// The initial values describe a failed build, which lets the job simply stop when something goes
// wrong.
struct ZelDBListModel::BuildResult {
    bool ok = false;
    std::string viewTable;
    int count = 0;
    // Item number counted from 0; -1 when no call had the focus or the focused call is not in the
    // new view.
    int focusRow = -1;
    std::vector<std::pair<int, int>> selected;  // item ranges, first and last
};

ZelDBListModel::ZelDBListModel(CSonnexDoc* document, XMLSettings* config, QObject* parent)
    : QAbstractTableModel(parent),
      m_document(document),
      m_config(config),
      m_shared(std::make_shared<Shared>()),
      m_selection(new QItemSelectionModel(this, this)),
      m_identity(list_jobs::NewIdentity()) {
    // The shared state has its own pointer to the index because the jobs get this state and never
    // the model.
    m_shared->index = document->IndexPtr();
    m_rows = std::make_unique<Rows>(document->Index().GetConnection());
    // These two names stay the same for the model's life and are dropped and made again on each
    // use. An identity of 0x1000 gives "SNX2_range_cache1000". The view table instead takes a new
    // identity for each build.
    m_rangeView = list_jobs::TableName("SNX2_range_cache%X", m_identity);
    m_selectionBackup = list_jobs::TableName("SNX2_sel_backup%X", m_identity);
    // Gives the model its columns before Setup has read the saved layout.
    OfferColumns();

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &ZelDBListModel::SaveColumns);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryMs);
    // Reporting the whole table as changed makes the attached views ask data() again for the cells
    // they show. If the connection is still busy, TryCache starts the timer once more.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_count > 0 && !m_shown.empty())
            emit dataChanged(index(0, 0), index(m_count - 1, columnCount() - 1));
    });
    // Changes made through the document arrive as hints, and moves of the current row arrive from
    // the selection model. OnCurrentRowChanged keeps m_focused in step with the latter.
    connect(document, &CSonnexDoc::updateAllViews, this, &ZelDBListModel::OnDocumentUpdate);
    connect(m_selection, &QItemSelectionModel::currentRowChanged, this,
            &ZelDBListModel::OnCurrentRowChanged);
}

ZelDBListModel::~ZelDBListModel() {
    // A layout change still waiting for its delay would be lost with the timer, so it is written
    // now.
    if (m_saveTimer.isActive())
        SaveColumns();
    // Dropped on the list thread after any job of this model: closing never waits for one.
    std::vector<std::string> drops = {"DROP VIEW IF EXISTS [" + m_rangeView + "];"};
    // The view tables are not listed here: their names are in the shared set, which the job below
    // empties.
    if (!m_selectionTable.empty())
        drops.push_back("DROP TABLE IF EXISTS [" + m_selectionTable + "];");
    drops.push_back("DROP TABLE IF EXISTS [" + m_selectionBackup + "];");
    // The list thread runs jobs in order, so a build of this model that is queued or running
    // finishes first. Its ApplyBuild no longer runs once the model is gone, but its table is in
    // the shared set and is dropped here. The rows travel in a shared_ptr because std::function
    // needs a callable that can be copied.
    list_jobs::Run(
        nullptr,
        [shared = m_shared, drops, rows = std::shared_ptr<Rows>(std::move(m_rows))]() mutable {
            // Taken before the rows are released, so that freeing their statement cannot overlap
            // another use of the connection.
            auto lock = shared->index->UseConnection();
            // Its statement is freed on the connection's terms too.
            rows.reset();
            const auto connection = shared->index->GetConnection();
            for (const std::string& sql : drops)
                Exec(connection, sql);
            std::lock_guard tables(shared->lock);
            for (const std::string& table : shared->tables)
                Exec(connection, "DROP TABLE IF EXISTS [" + table + "];");
            shared->tables.clear();
        },
        {});
}

// Only these two exact names turn phone number formatting on; with another country the numbers are
// shown as stored. The dial-out prefix is used for caller ids and not for dialled numbers.
void ZelDBListModel::SetDialingPlan(const std::string& country, const std::string& dialOutPrefix) {
    m_northAmerican = country == "United States" || country == "Canada";
    m_dialOutPrefix = dialOutPrefix;
}

// Collects the ids of the fields the user may not see. They are kept apart from columns that are
// merely switched off, which the user can show again.
void ZelDBListModel::OfferColumns() {
    const ZelFieldAccess fields = m_document ? m_document->FieldAccess() : ZelFieldAccess();
    const std::vector<ColumnInfoPtr> known = DefaultColumns();
    m_columns = Offered(known, fields);
    m_hidden.clear();
    for (const ColumnInfoPtr& column : known)
        if (!fields.Sees(column->fieldKey))
            m_hidden.insert(column->id);
    m_shown = Shown(m_columns);
}

// Call it once the document has its access. The steps build on each other: the access decides the
// columns, the saved layout and sort are read for those columns, and the view is ordered by that
// sort.
void ZelDBListModel::Setup() {
    beginResetModel();
    // The document's access may have been set after this model was made.
    OfferColumns();
    if (m_config) {
        list_columns::Load(*m_config, m_columns);
        m_sort = LoadSort(*m_config, m_columns);
    }
    m_shown = Shown(m_columns);
    // The reset ends before the build starts, so the views already have their columns while the
    // rows are still being ordered.
    endResetModel();
    CreateView();
    emit callCleared(0);
}

// At least one row, because the window of cached rows is ten pages long and must not shrink to
// nothing.
void ZelDBListModel::SetRowsPerPage(int rows) {
    m_rowsPerPage = std::max(rows, 1);
}

// A valid parent means a cell, and cells of a flat table have no children.
int ZelDBListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

int ZelDBListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

// A section is a place among the shown columns, not a column id. Null for a place out of range,
// which includes the -1 of an invalid index.
ColumnInfoPtr ZelDBListModel::ShownColumn(int section) const {
    if (section < 0 || section >= static_cast<int>(m_shown.size()))
        return nullptr;
    return m_shown[static_cast<size_t>(section)];
}

// The reverse of ShownColumn: from a column id to its place, or -1 when the column is not shown at
// present.
int ZelDBListModel::SectionOf(int columnId) const {
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (m_shown[i]->id == columnId)
            return static_cast<int>(i);
    return -1;
}

QVariant ZelDBListModel::data(const QModelIndex& index, int role) const {
    const ColumnInfoPtr column = ShownColumn(index.column());
    if (!index.isValid() || !column || index.row() >= m_count)
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // TryCache does not wait for the connection. While a build holds it the cell is empty,
            // and the retry timer brings the view back to it.
            if (!TryCache(index.row()))
                return {};
            return QString::fromStdString(GetItemText(index.row(), column->id));
        case Qt::ToolTipRole:
            if (!TryCache(index.row()))
                return {};
            return QString::fromStdString(GetItemToolTip(index.row(), column->id));
        case ImageRole:
            // A value of its own, so that a row that could not be read is told apart from a row
            // without an image.
            if (!TryCache(index.row()))
                return kRowNotAvailable;
            return GetItemImage(index.row(), column->id);
        case ColumnIdRole:
            return column->id;
        case Qt::TextAlignmentRole:
            // Alignment 3 stands for right; other values are shown left.
            return column->alignment == 3 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                          : int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ZelDBListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    const ColumnInfoPtr column = ShownColumn(section);
    if (!column)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::fromStdString(column->label);
    if (role == Qt::TextAlignmentRole)
        return column->alignment == 3 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                      : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == ColumnIdRole)
        return column->id;
    return {};
}

Qt::ItemFlags ZelDBListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // A cell is offered for editing only to a user who may change the recording.
    if (const ColumnInfoPtr column = ShownColumn(index.column());
        column && column->editable && CSonnexDoc::MayModify())
        result |= Qt::ItemIsEditable;
    return result;
}

// Only the comment can be changed. True is returned for a stored comment and also for one that did
// not change; false means nothing was accepted.
bool ZelDBListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const ColumnInfoPtr column = ShownColumn(index.column());
    if (role != Qt::EditRole || !column || column->id != kComment || !m_document)
        return false;
    const std::string path = RowPath(index.row());
    if (path.empty())
        return false;
    const std::string text = value.toString().toStdString();
    // An edit ended without a change (a click into the cell and Enter) leaves the recording
    // and its file log alone.
    CacheCalls(index.row(), index.row());
    // The text is compared as it would be stored, so "abc " typed over "abc" counts as no change.
    // The row must be loaded first: outside the window GetItemText gives an empty text, and
    // clearing a comment would then look like no change.
    if (CSonnexDoc::StoredComment(text) == GetItemText(index.row(), kComment))
        return true;
    if (!m_document->SaveComment(path, text)) {
        MainLog()->Log("DBView - Error while saving comment '%s' to file '%s'.\n", text.c_str(),
                       path.c_str());
        return false;
    }
    return true;
}

// ---- Ordering ----

std::string ZelDBListModel::SortText() const {
    // Call ids are the order when no sort column is set, so a view can be built in any case.
    std::string expression = "[calls].[call_id]";
    if (m_sort.column) {
        expression = m_sort.column->sortExpression;
    } else {
        MainLog()->Log("DBView - Unhandled column id for sort. %d\n", -1);
    }
    // The tie-breaker takes the same direction: an expression [calls].[duration] sorted descending
    // gives "[calls].[duration] DESC,[calls].[call_id] DESC". Reversing the sort therefore
    // reverses calls of equal value too.
    const char* direction = m_sort.descending ? " DESC" : " ASC";
    std::string text = expression + direction;
    // Equal values keep one order, the same in every build of the list.
    if (expression != "[calls].[call_id]")
        text += std::string(",[calls].[call_id]") + direction;
    return text;
}

// Reduces the selection to row ranges in rising order that neither overlap nor touch, so that a
// row is counted once and needs few statements. Columns are ignored.
std::vector<std::pair<int, int>> ZelDBListModel::SelectedRanges() const {
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : m_selection->selection())
        ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& range : ranges) {
        // Touching ranges are joined as well: {5,7}, {0,2}, {3,4} sort to {0,2}, {3,4}, {5,7} and
        // end as {0,7}. The larger end is kept because a range can lie inside the one before it,
        // as {2,3} in {0,5}.
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

int ZelDBListModel::GetSelectedCount() const {
    int count = 0;
    // Both ends belong to the range: {0,2} and {5,5} make 3 + 1 = 4 rows.
    for (const auto& [first, last] : SelectedRanges())
        count += last - first + 1;
    return count;
}

// Starts ordering the list on the list thread and returns at once. True means that a build was
// started or noted for later, not that it worked; false means there is no list table to order.
bool ZelDBListModel::CreateView() {
    if (!m_document || m_document->GetListTable().empty())
        return false;
    // One build runs at a time. Further requests only set a flag, so several of them during a
    // build end in one rebuild, which takes the sort and selection as they are then.
    if (m_building) {
        m_rebuildPending = true;
        return true;
    }
    m_building = true;
    emit busyChanged(true);

    // What the job needs is copied here, on the model's own thread. The job must not touch the
    // model, which may change or be destroyed while it runs.
    const std::string docTable = m_document->GetListTable();
    const std::string oldView = m_viewTable;
    // A new name for each build keeps the old view readable until ApplyBuild replaces it.
    const std::string newView = list_jobs::TableName("SNX2_view%X", list_jobs::NewIdentity());
    const std::string sortText = SortText();
    const std::vector<std::pair<int, int>> selected = SelectedRanges();
    // The focus is remembered as a call id because its row number means nothing in the new order;
    // 0 stands for no focus. Outside the window this reads the database and may wait for the
    // connection.
    const uint64_t focusedCall = m_focused >= 0 ? GetCallId(m_focused) : 0;
    const std::string backup = m_selectionBackup;
    const std::shared_ptr<ListCoverage> coverage = m_document->Coverage();
    // Whether the order needs a value of a folder or an extension row.
    const bool joinedSort = sortText.find("[folders]") != std::string::npos ||
                            sortText.find("[extensions]") != std::string::npos;
    auto result = std::make_shared<BuildResult>();

    list_jobs::Run(
        this,
        [shared = m_shared, result, docTable, oldView, newView, sortText, selected, focusedCall,
         backup, coverage, joinedSort] {
            // Held for the whole build. Painting meanwhile lives on the cached window or gets
            // empty cells and a retry.
            auto lock = shared->index->UseConnection();
            const auto connection = shared->index->GetConnection();
            try {
                MainLog()->Log("DBView - Creating view...\n");
                // Asked before this job changes tables of its own.
                const bool whole = coverage->Whole(connection, docTable);
                // The selection as call ids, read from the order it was made in.
                Exec(connection, "DROP TABLE IF EXISTS [" + backup + "];");
                // Without an old view the row numbers cannot be turned into calls, so the
                // selection is not saved.
                if (!selected.empty() && !oldView.empty()) {
                    // The name [rows] is the same for each model on this connection. That works
                    // because the table is made, used and dropped within one hold of the
                    // connection lock, here and in GetSelection.
                    bool ok = Exec(connection, "DROP TABLE IF EXISTS [rows];") &&
                              Exec(connection, "CREATE TEMP TABLE [rows] ([row] INT);");
                    for (const auto& [first, last] : selected) {
                        // Items count from 0 and row numbers from 1: items 0 to 2 are the rows
                        // between 1 and 3.
                        ok = ok && Exec(connection,
                                        "INSERT INTO [rows] ([row]) SELECT rowid FROM [" + oldView +
                                            "] WHERE rowid BETWEEN " + std::to_string(first + 1) +
                                            " AND " + std::to_string(last + 1) + ";");
                    }
                    const std::string sql = "CREATE TEMP TABLE [" + backup +
                                            "] AS SELECT [call_id] FROM [" + oldView +
                                            "] WHERE rowid IN (SELECT [row] FROM [rows]);";
                    // Losing the selection does not stop the build. A half-made backup is removed
                    // and the view is still ordered.
                    if (!ok || !Exec(connection, sql)) {
                        MainLog()->Log("DBView - *** ERROR *** SQL: %s\n", sql.c_str());
                        Exec(connection, "DROP TABLE IF EXISTS [" + backup + "];");
                    }
                    Exec(connection, "DROP TABLE IF EXISTS [rows];");
                }

                Exec(connection, "DROP TABLE IF EXISTS " + newView + ";");
                // A list of the whole index has the same rows as the calls table, each of them
                // with its folder and extension: ordered from the calls table alone, SQLite
                // walks the index of an indexed column instead of sorting, and looks nothing up.
                // Rows are found by their place in the view: SQLite numbers a table's rows in
                // the order they were written, a server's view table numbers them itself.
                const std::string numbered =
                    connection->Dialect().IsSQLite()
                        ? std::string()
                        : "row_number() OVER (ORDER BY " + sortText + ") AS [rowid],";
                // A whole list sorted by a folder or extension value still needs the join, for the
                // value to sort by, but not the lookup in the list table. In the server's case the
                // row numbers and the final ORDER BY use the same sort text, so both describe one
                // order.
                const std::string create =
                    whole ? "CREATE TEMP TABLE [" + newView + "] AS SELECT " + numbered +
                                "[calls].[call_id] FROM " +
                                (joinedSort ? std::string(kJoin) : std::string("[calls]")) +
                                " ORDER BY " + sortText + ";"
                          : "CREATE TEMP TABLE [" + newView + "] AS SELECT " + numbered +
                                "[calls].[call_id] FROM " + kJoin +
                                " WHERE ([call_id] IN (SELECT [call_id] FROM [" + docTable +
                                "])) ORDER BY " + sortText + ";";
                {
                    // The name is registered before the table exists, so closing the model drops
                    // the table however this build ends. Dropping one that was never made does no
                    // harm.
                    std::lock_guard tables(shared->lock);
                    shared->tables.insert(newView);
                }
                if (!Exec(connection, create)) {
                    MainLog()->Log("DBView - *** ERROR *** query failed. sql: %s\n",
                                   create.c_str());
                    // Leaves ok at false, and ApplyBuild then shows an empty list.
                    return;
                }
                // A page is found by its row numbers: without an index on them the server
                // reads the whole view for every page.
                if (!connection->Dialect().IsSQLite() &&
                    !Exec(connection, "CREATE INDEX ON [" + newView + "] ([rowid]);"))
                    MainLog()->Log("DBView - ### WARNING ### The view's rows are not indexed.\n");
                result->viewTable = newView;
                const std::string countSql = "SELECT Count() FROM [" + newView + "];";
                int64_t count = 0;
                if (!ReadNumber(connection, countSql, count)) {
                    MainLog()->Log(
                        "DBView - *** ERROR *** while getting count from list. sql: %s\n",
                        countSql.c_str());
                    count = 0;
                }
                MainLog()->Log("DBView - query count() returns. %ld\n", static_cast<long>(count));
                result->count = static_cast<int>(count);

                if (focusedCall != 0) {
                    // The row number comes first because ReadNumber looks at the first column
                    // only. Row 5 becomes item 4.
                    const std::string sql = "SELECT rowid,* FROM [" + newView +
                                            "] WHERE [call_id]='" + std::to_string(focusedCall) +
                                            "';";
                    int64_t row = 0;
                    if (ReadNumber(connection, sql, row))
                        result->focusRow = static_cast<int>(row - 1);
                }
                if (!selected.empty()) {
                    const std::string sql = "SELECT rowid,* FROM [" + newView +
                                            "] WHERE [call_id] IN (SELECT [call_id] FROM [" +
                                            backup + "]) ORDER BY rowid;";
                    std::vector<int64_t> rows;
                    if (!ReadNumbers(connection, sql, rows))
                        MainLog()->Log("DBView - *** ERROR *** SQL: %s\n", sql.c_str());
                    // Neighbouring rows are gathered into ranges, which relies on the ORDER BY
                    // above: rows 3, 4, 5 and 9 become items {2,4} and {8,8}. Selecting a few
                    // ranges costs far less than selecting single rows.
                    for (const int64_t row : rows) {
                        const int item = static_cast<int>(row - 1);
                        if (!result->selected.empty() && result->selected.back().second + 1 == item)
                            result->selected.back().second = item;
                        else
                            result->selected.emplace_back(item, item);
                    }
                }
                // Set last, so that an early return or an exception above leaves the build marked
                // as failed.
                result->ok = true;
            } catch (const std::exception& error) {
                MainLog()->Log("DBView - *** ERROR *** std::exception in query. message: %s.\n",
                               error.what());
            }
        },
        [this, result] { ApplyBuild(*result); });
    return true;
}

// Runs on the model's thread after the job and makes its table the one the model reads. A failed
// build leaves the model without a view table and with no rows.
void ZelDBListModel::ApplyBuild(const BuildResult& result) {
    const std::string oldView = m_viewTable;
    beginResetModel();
    // The cached window belongs to the old order. It goes inside the reset, so that no view can
    // pair the new rows with old values.
    ForgetCache();
    m_viewTable = result.ok ? result.viewTable : std::string();
    m_count = result.ok ? result.count : 0;
    m_focused = -1;
    endResetModel();

    // Restore the selection: the same calls, the focused one at its new place.
    const QSignalBlocker quiet(m_selection);
    m_selection->clear();
    if (result.focusRow >= 0 && result.focusRow < m_count) {
        // Set by hand because the selection model is silenced and OnCurrentRowChanged does not
        // run. The call is the same one at another place, so currentCallChanged is not sent for
        // it.
        m_focused = result.focusRow;
        m_selection->setCurrentIndex(index(result.focusRow, 0), QItemSelectionModel::NoUpdate);
    }
    QItemSelection selection;
    for (const auto& [first, last] : result.selected)
        if (!m_shown.empty() && last < m_count)
            selection.select(index(first, 0), index(last, columnCount() - 1));
    if (!selection.isEmpty())
        m_selection->select(selection, QItemSelectionModel::Select);
    emit m_selection->selectionChanged(m_selection->selection(), {});
    if (m_focused >= 0)
        emit scrollToItem(m_focused);

    // Until now cells could still be read from the old table, so it is dropped only after the
    // swap. That is left to the list thread, so the window does not wait for the connection.
    if (!oldView.empty() && oldView != m_viewTable) {
        list_jobs::Run(nullptr,
                       [shared = m_shared, oldView] {
                           auto lock = shared->index->UseConnection();
                           Exec(shared->index->GetConnection(),
                                "DROP TABLE IF EXISTS [" + oldView + "];");
                           std::lock_guard tables(shared->lock);
                           shared->tables.erase(oldView);
                       },
                       {});
    }
    MainLog()->Log("DBView - Done creating view.\n");
    m_building = false;
    // Something changed during the build, so its result is already out of date. The next build
    // starts at once, and viewReady is left to a build that no request has overtaken.
    if (m_rebuildPending) {
        m_rebuildPending = false;
        CreateView();
        return;
    }
    emit busyChanged(false);
    emit viewReady();
}

// A changed set of calls needs a new order. Changed values only make the window be read again; the
// rows keep their places even if the value sorted by is among them.
void ZelDBListModel::OnDocumentUpdate(int hint) {
    if (hint == CSonnexDoc::kHintCallsChanged) {
        CreateView();
    } else if (hint == CSonnexDoc::kHintValuesChanged) {
        ForgetCache();
        if (m_count > 0 && !m_shown.empty())
            emit dataChanged(index(0, 0), index(m_count - 1, columnCount() - 1));
    }
}

// ---- The window of rows ----

void ZelDBListModel::ForgetCache() const {
    // With these bounds no item counts as cached, so neither TryCache nor SelectRow uses the old
    // block any more.
    m_cachedFirst = -1;
    m_cachedLast = -1;
    m_blockFetched = false;
}

void ZelDBListModel::ScheduleRetry() const {
    // A running timer is left alone. Painting fails for many cells in a row, and restarting it
    // each time would keep pushing the repaint back.
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
}

// The way painting gets at a row. An item inside the window needs no lock at all. Otherwise the
// lock is only tried for, since waiting would freeze the window for as long as a build holds the
// connection.
bool ZelDBListModel::TryCache(int item) const {
    if (m_cachedFirst >= 0 && item >= m_cachedFirst && item <= m_cachedLast)
        return true;
    if (!m_document || m_viewTable.empty())
        return false;
    auto lock = m_document->Index().TryUseConnection();
    if (!lock.owns_lock()) {
        ScheduleRetry();
        return false;
    }
    // Loading changes only the cached window and not what the model contains, so it is allowed
    // from a const method.
    return const_cast<ZelDBListModel*>(this)->CacheCallsLocked(item, item);
}

// Waits for the connection, unlike TryCache; meant for callers that need the row now and cannot
// come back later.
void ZelDBListModel::CacheCalls(int first, int last) {
    if (!m_document)
        return;
    auto lock = m_document->Index().UseConnection();
    CacheCallsLocked(first, last);
}

// The caller holds the connection lock. On success the window covers the wanted item with rows on
// both sides, so that scrolling a little costs no query; on failure there is no window.
bool ZelDBListModel::CacheCallsLocked(int first, int last) {
    if (m_cachedFirst >= 0 && first >= m_cachedFirst && last <= m_cachedLast)
        return true;
    if (m_viewTable.empty() || m_count <= 0)
        return false;
    // With 30 rows a page the span is 300. Item 1000 of 5000 gives the window 850 to 1150, item 10
    // gives 0 to 300, and item 4990 gives 4699 to 4999: near an end the window is shifted rather
    // than cut. A list shorter than the span is loaded whole.
    const int span = 10 * m_rowsPerPage;
    const int start = first - span / 2;
    last = start < 0 ? span : start + span;
    last = std::min(last, m_count - 1);
    first = std::max(last - span, 0);

    // Forgotten before the row set is opened again, so that a failure further down cannot leave
    // the old bounds over a block that has been replaced.
    ForgetCache();
    const auto connection = m_document->Index().GetConnection();
    std::string sql = "DROP VIEW IF EXISTS [" + m_rangeView + "];";
    bool ok = Exec(connection, sql);
    if (ok) {
        // A server's view table holds its row numbers as a column of its own.
        const char* columns = connection->Dialect().IsSQLite() ? "rowid,*" : "*";
        // Restricting the rows by number first means that the joins are made for the window alone
        // and not for the whole list. The window 850 to 1150 reads the rows 851 to 1151.
        sql = "CREATE TEMP VIEW [" + m_rangeView + "] AS SELECT " + columns + " FROM [" +
              m_viewTable + "] WHERE [" + m_viewTable + "].[rowid] BETWEEN '" +
              std::to_string(first + 1) + "' AND '" + std::to_string(last + 1) + "';";
        ok = Exec(connection, sql);
    }
    if (ok) {
        // Ordered by place in the view, with a row for every place: a call that left the index
        // since the view was made keeps its place and shows empty.
        sql = "SELECT " + m_rows->rowSet.GetColumnList() + " FROM [" + m_rangeView +
              "] LEFT JOIN [calls] ON [calls].[call_id]=[" + m_rangeView +
              "].[call_id] LEFT JOIN [folders] ON [calls].[folder_id]=[folders].[folder_id] "
              "LEFT JOIN [extensions] ON [calls].[extension_id]=[extensions].[extension_id] "
              "ORDER BY [" +
              m_rangeView + "].[rowid];";
        try {
            // The block is as large as the window, 301 rows for 850 to 1150, so that one fetch
            // brings it all.
            ok = m_rows->rowSet.Open(sql, static_cast<size_t>(last - first + 1));
            // The whole window in one block: rows are then read from memory only.
            ok = ok && m_rows->rowSet.Move(ODBCRowSet::kAbsolute, 1);
            if (ok)
                m_blockFetched = true;
        } catch (const std::exception& error) {
            MainLog()->Log("DBView - *** ERROR *** std::exception in CacheCalls(). message: %s.\n",
                           error.what());
            return false;
        }
    }
    if (!ok) {
        MainLog()->Log("DBView - *** ERROR *** view cache query failed. sql: %s.\n", sql.c_str());
        return false;
    }
    // The bounds are set last, once the block is in memory, since they are what marks an item as
    // readable.
    m_cachedFirst = first;
    m_cachedLast = last;
    return true;
}

// Points the bound fields at the item's row, without a lock or a query. The fields share one
// position, so values must be read before SelectRow is called for another item.
bool ZelDBListModel::SelectRow(int item) const {
    if (m_cachedFirst < 0 || item < m_cachedFirst || item > m_cachedLast || !m_blockFetched)
        return false;
    // Places in the block count from the window's start: item 900 in a window from 850 is at 50.
    // The fetch may have brought fewer rows than the window is long, hence the check that follows.
    const size_t position = static_cast<size_t>(item - m_cachedFirst);
    ODBCRowSet& rowSet = m_rows->rowSet;
    if (position >= rowSet.GetRowsFetched())
        return false;
    try {
        rowSet.SetRow(position);
    } catch (const std::exception&) {
        return false;
    }
    // A call that left the index: its place has no row.
    return !m_rows->callId.IsNull();
}

// Reads only from the loaded window and does not load it: the caller has to do that first. Empty
// for a hidden field and for a row that is not in memory, so an empty text alone does not prove an
// empty value.
std::string ZelDBListModel::GetItemText(int item, int columnId) const {
    if (IsHidden(columnId) || !SelectRow(item))
        return {};
    const Rows& r = *m_rows;
    auto text = [](const auto& field) {
        std::string value;
        field.Get(value);
        return value;
    };
    // The first group are columns shown as images, which GetItemImage provides. A new column id
    // needs a case here, or its cells show "<error>".
    switch (columnId) {
        case kEncrypted:
        case kImportant:
        case kBookmarks:
        case kSilenced:
        case kDirection:
        case kScore:
            return {};
        case kDialledNumber:
            // An empty prefix for dialled numbers, the dial-out prefix for caller ids below: that
            // is the one difference in how the two are formatted.
            return m_northAmerican ? list_format::PhoneNumber(text(r.dialledId), "")
                                   : text(r.dialledId);
        case kTerminal:
            return text(r.terminal);
        case kCallerId:
            return m_northAmerican ? list_format::PhoneNumber(text(r.callerId), m_dialOutPrefix)
                                   : text(r.callerId);
        case kCallTime: {
            SQL_TIMESTAMP_STRUCT value{};
            // A time that cannot be read gives an empty cell instead of a formatted zero date.
            return r.dateTime.Get(value) ? list_format::CallTime(value) : std::string();
        }
        case kDuration:
        case kRingTime: {
            uint32_t seconds = 0;
            (columnId == kDuration ? r.duration : r.ringDuration).Get(seconds);
            return list_format::Duration(seconds);
        }
        case kFileName:
            return text(r.fileName);
        case kComment:
            return text(r.comment);
        case kSystem:
            return text(r.system);
        case kFullPath:
            return text(r.fullPath);
        case kFolder:
            return text(r.path);
        case kCreated:
        case kModified: {
            SQL_TIMESTAMP_STRUCT value{};
            return (columnId == kCreated ? r.created : r.modified).Get(value)
                       ? list_format::FileTime(value)
                       : std::string();
        }
        default:
            MainLog()->Log("DBView - Unhandled column id for GetItemString(). %d\n", columnId);
            return "<error>";
    }
}

// Outside the window there is simply no image. Inside it, a place without a row, such as a call
// that left the index, is reported as not available.
int ZelDBListModel::GetItemImage(int item, int columnId) const {
    if (IsHidden(columnId))
        return kNoImage;
    if (m_cachedFirst < 0 || item < m_cachedFirst || item > m_cachedLast)
        return kNoImage;
    if (!SelectRow(item))
        return kRowNotAvailable;
    const Rows& r = *m_rows;
    // A flag counts as set only when it could be read and is true.
    auto flag = [](const ODBCField<bool>& field) {
        bool value = false;
        return field.Get(value) && value;
    };
    switch (columnId) {
        case kEncrypted:
            return flag(r.encrypted) ? kEncryptedImage : kNoImage;
        case kImportant:
            return flag(r.important) ? kImportantImage : kNoImage;
        case kBookmarks:
            return flag(r.bookmarks) ? kBookmarksImage : kNoImage;
        case kSilenced:
            return flag(r.silenced) ? kSilencedImage : kNoImage;
        case kDirection: {
            std::string direction;
            r.direction.Get(direction);
            // Only the first letter decides; an empty or other value shows as an unknown
            // direction.
            if (!direction.empty() && direction[0] == 'I')
                return kIncomingImage;
            if (!direction.empty() && direction[0] == 'O')
                return kOutgoingImage;
            return kUnknownDirectionImage;
        }
        case kScore:
            return flag(r.hasScore) ? kScoreImage : kNoImage;
        default:
            return kNoImage;
    }
}

std::string ZelDBListModel::GetItemToolTip(int item, int columnId) const {
    if (columnId == kDirection) {
        // The words are taken from the image, so the tip and the icon cannot disagree. A hidden or
        // unavailable direction has no tip.
        switch (GetItemImage(item, columnId)) {
            case kIncomingImage:
                return "Incoming";
            case kOutgoingImage:
                return "Outgoing";
            case kUnknownDirectionImage:
                return "Direction unknown";
            default:
                return {};
        }
    }
    // Only a length measured from the audio gets an explanation; other durations fall through to
    // the cell's own text.
    if (columnId == kDuration && SelectRow(item)) {
        bool measured = false;
        if (m_rows->durationMeasured.Get(measured) && measured)
            return "Length of the audio; the recording's header gives none";
    }
    return GetItemText(item, columnId);
}

// Takes the path from the window when the row is there. Otherwise it asks the index by call id,
// which can wait for the connection. Empty when neither finds the call.
std::string ZelDBListModel::RowPath(int item) const {
    if (SelectRow(item)) {
        std::string path;
        m_rows->fullPath.Get(path);
        return path;
    }
    const uint64_t callId = GetCallId(item);
    if (callId == 0 || !m_document)
        return {};
    auto lock = m_document->Index().UseConnection();
    return m_document->Index().GetFullPath(callId);
}

// ---- Selection and the current call ----

std::string ZelDBListModel::GetSelection() {
    if (!m_document)
        return {};
    auto lock = m_document->Index().UseConnection();
    const auto connection = m_document->Index().GetConnection();
    // The last selection's table goes before anything else is checked, so that an empty selection
    // does not leave the old calls behind.
    if (!m_selectionTable.empty()) {
        Exec(connection, "DROP TABLE IF EXISTS [" + m_selectionTable + "];");
        m_selectionTable.clear();
    }
    const std::vector<std::pair<int, int>> ranges = SelectedRanges();
    if (ranges.empty() || m_viewTable.empty())
        return {};
    MainLog()->Log("DBView - Getting selection ... \n");
    bool ok = Exec(connection, "DROP TABLE IF EXISTS [rows];") &&
              Exec(connection, "CREATE TEMP TABLE [rows] ([row] INT);");
    int selected = 0;
    // A run of selected rows is one statement, so that selecting every call of a big list
    // costs one statement too.
    for (const auto& [first, last] : ranges) {
        // Counted for the log only, where it can be compared with the rows that the table really
        // received.
        selected += last - first + 1;
        ok = ok && Exec(connection, "INSERT INTO [rows] ([row]) SELECT rowid FROM [" + m_viewTable +
                                        "] WHERE rowid BETWEEN " + std::to_string(first + 1) +
                                        " AND " + std::to_string(last + 1) + ";");
    }
    if (!ok) {
        MainLog()->Log("DBView - *** ERROR *** inserting rows.\n");
        Exec(connection, "DROP TABLE IF EXISTS [rows];");
        return {};
    }
    const std::string table = list_jobs::TableName("SNX2_sel%X", m_identity);
    const std::string sql = "CREATE TEMP TABLE [" + table + "] AS SELECT [" + m_viewTable +
                            "].[call_id] FROM [" + m_viewTable + "] WHERE [" + m_viewTable +
                            "].rowid IN (SELECT [row] FROM [rows]);";
    if (!Exec(connection, sql)) {
        MainLog()->Log("DBView - *** ERROR *** SQL: %s\n", sql.c_str());
        Exec(connection, "DROP TABLE IF EXISTS [rows];");
        return {};
    }
    Exec(connection, "DROP TABLE IF EXISTS [rows];");
    // Remembered only once the table exists, because ClearSelection and the destructor drop what
    // is named here.
    m_selectionTable = table;
    int64_t count = 0;
    ReadNumber(connection, "SELECT Count() FROM [" + table + "];", count);
    MainLog()->Log("DBView - Done getting selection. sel:%d, count=%ld\n", selected,
                   static_cast<long>(count));
    return table;
}

void ZelDBListModel::ClearSelection() {
    {
        // Without this, clearing would report the lost current row through OnCurrentRowChanged and
        // send callCleared.
        const QSignalBlocker quiet(m_selection);
        m_selection->clear();
    }
    // Sent after the block has ended, since a silenced selection model emits nothing. Listeners
    // get one signal for the whole change.
    emit m_selection->selectionChanged({}, {});
    m_focused = -1;
    if (m_selectionTable.empty() || !m_document)
        return;
    MainLog()->Log("DBView - Clearing selection...\n");
    auto lock = m_document->Index().UseConnection();
    const std::string sql = "DROP TABLE IF EXISTS [" + m_selectionTable + "];";
    if (!Exec(m_document->Index().GetConnection(), sql))
        MainLog()->Log("DBView - *** ERROR *** SQL: %s\n", sql.c_str());
    m_selectionTable.clear();
    MainLog()->Log("DBView - Done clearing selection.\n");
}

// The id of an item's call, 0 when there is none. The window is used first; only a row outside it,
// or one whose call left the index, costs a query under the lock. The view table still has the id
// of such a call.
uint64_t ZelDBListModel::GetCallId(int item) const {
    if (item < 0 || item >= m_count || !m_document)
        return 0;
    if (SelectRow(item)) {
        uint64_t id = 0;
        m_rows->callId.Get(id);
        return id;
    }
    auto lock = m_document->Index().UseConnection();
    // Item 0 is row 1 of the view table.
    const std::string sql = "SELECT [call_id] FROM [" + m_viewTable + "] WHERE rowid='" +
                            std::to_string(item + 1) + "';";
    int64_t id = 0;
    if (!ReadNumber(m_document->Index().GetConnection(), sql, id)) {
        MainLog()->Log("DBView - *** ERROR *** Scolling error: n:%d\n", item + 1);
        return 0;
    }
    return static_cast<uint64_t>(id);
}

std::string ZelDBListModel::GetCurrentPath() const {
    if (m_focused < 0)
        return {};
    const uint64_t callId = GetCallId(m_focused);
    if (callId == 0) {
        MainLog()->Log("DBView - *** ERROR *** call_id: 0\n");
        return {};
    }
    return RowPath(m_focused);
}

// Moves the focus from code, for instance to step through the calls. An item out of range takes
// the focus away.
void ZelDBListModel::SetCurrentItem(int item) {
    if (item < 0 || item >= m_count) {
        m_focused = -1;
        {
            // Silenced so that callCleared comes once, from the line below, and not from
            // OnCurrentRowChanged as well.
            const QSignalBlocker quiet(m_selection);
            m_selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        }
        emit callCleared(0);
        return;
    }
    // The call is current already: returning here avoids a second selection change and another
    // scroll.
    if (item == m_focused)
        return;
    // This selects the row and runs OnCurrentRowChanged, which sets m_focused and announces the
    // call. Nothing more has to be set here.
    m_selection->setCurrentIndex(index(item, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit scrollToItem(item);
}

// Follows the selection model, whether the row was changed by a click, a key or SetCurrentItem.
// When the current row is lost, callCleared carries the row that was left, or -1 if there was
// none.
void ZelDBListModel::OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (current.isValid() && current.row() < m_count) {
        m_focused = current.row();
        emit currentCallChanged(m_focused, QString::fromStdString(RowPath(m_focused)));
    } else {
        m_focused = -1;
        emit callCleared(previous.isValid() ? previous.row() : -1);
    }
}

// ---- Columns and sort ----

void ZelDBListModel::ShowColumn(const ColumnInfoPtr& column) {
    if (!column || column->visible || IsHidden(column->id))
        return;
    const int section = static_cast<int>(m_shown.size());
    int order = 0;
    // One more than the highest order in use: with 0, 3 and 5 shown, the new column gets 6.
    // Counting the columns instead would give 3, which is taken.
    for (const ColumnInfoPtr& shown : m_shown)
        order = std::max(order, shown->viewOrder + 1);
    beginInsertColumns({}, section, section);
    column->visible = true;
    column->viewOrder = order;
    // A column without a width could be shown and still not be seen.
    if (column->width <= 0)
        column->width = 100;
    m_shown.push_back(column);
    endInsertColumns();
    SaveColumns();
}

void ZelDBListModel::HideColumn(const ColumnInfoPtr& column) {
    const auto at = std::find(m_shown.begin(), m_shown.end(), column);
    if (!column || at == m_shown.end())
        return;
    // The place is worked out before the erase, because Qt has to be told of the removal while the
    // column is still there.
    const int section = static_cast<int>(at - m_shown.begin());
    beginRemoveColumns({}, section, section);
    column->visible = false;
    column->viewOrder = -1;
    m_shown.erase(at);
    endRemoveColumns();
    SaveColumns();
}

void ZelDBListModel::SetColumnLayout(const std::vector<std::pair<int, int>>& orderAndWidth) {
    // Pairs belong to the shown columns by section, the order first and the width second. Surplus
    // entries on either side are ignored.
    for (size_t i = 0; i < orderAndWidth.size() && i < m_shown.size(); ++i) {
        m_shown[i]->viewOrder = orderAndWidth[i].first;
        m_shown[i]->width = orderAndWidth[i].second;
    }
    ScheduleSave();
}

void ZelDBListModel::ScheduleSave() {
    // Starting a running timer begins its time anew, so a run of layout changes is written once,
    // after the last of them.
    m_saveTimer.start();
}

// Writes a waiting layout change now instead of after its delay; does nothing when none is
// waiting.
void ZelDBListModel::FlushConfiguration() {
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        SaveColumns();
    }
}

void ZelDBListModel::SaveColumns() {
    // Saving at once covers a delayed save too, so the timer need not fire for the same state
    // again.
    m_saveTimer.stop();
    if (!m_config)
        return;
    list_columns::Save(*m_config, m_columns);
    SaveConfiguration();
}

// The caller makes sure that there is a configuration. A failure is logged and goes no further:
// this also runs from the destructor, where an escaping exception would end the program.
void ZelDBListModel::SaveConfiguration() {
    try {
        m_config->Save();
    } catch (const std::exception& error) {
        MainLog()->Log("SonnexView - *** ERROR *** '%s' while saving the list configuration.\n",
                       error.what());
    }
}

void ZelDBListModel::SortByColumn(int columnId) {
    ColumnInfoPtr column;
    for (const ColumnInfoPtr& known : m_columns)
        if (known->id == columnId)
            column = known;
    if (!column)
        return;
    // Choosing the sorted column again turns the order round; another column starts ascending.
    // Duration chosen twice and then the file name gives ascending, descending, ascending.
    const bool descending = column == m_sort.column ? !m_sort.descending : false;
    SetSort(column, descending);
}

void ZelDBListModel::SetSort(const ColumnInfoPtr& column, bool descending) {
    // Ordering by a hidden field would tell its values.
    if (column && IsHidden(column->id)) {
        MainLog()->Log("DBView - ### WARNING ### Sorting by a hidden field refused. %d\n",
                       column->id);
        return;
    }
    // Set before CreateView, which builds its ORDER BY from it. A null column is accepted and
    // means the order of the call ids. If a build is running, the rebuild that follows it takes
    // the new order.
    m_sort.column = column;
    m_sort.descending = descending;
    CreateView();
    if (m_config) {
        list_columns::SaveSort(*m_config, m_sort);
        SaveConfiguration();
    }
    // The headers are asked to draw again for the new sort. The lower limit of 0 keeps the last
    // section from being -1 when no column is shown.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
}
