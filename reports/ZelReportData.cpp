/*
 * Builds the report database: an SQLite file attached as [report], holding the calls of a list,
 * their scores and helper tables for days and hours. AttachReport comes first, then comments and
 * field access, then FillReport; the connection string is available until DetachReport, which the
 * destructor also calls. Statements run on m_connection. m_index is set only when the index is not
 * SQLite, and then its rows are copied to m_connection before the report is filled.
 */
#include "reports/ZelReportData.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/QmLogger.h"
#include "db/FileUrl.h"
#include "db/SqlRun.h"
#include "reports/IndexRowsCopy.h"
#include "reports/ReportTables.h"

namespace {

// The position is the day's number in [week_day], which is taken from the date moved back one day.
// A Monday call becomes a Sunday, %w gives 0 and the day is MON; a Sunday call becomes a Saturday,
// 6, and the day is SUN.
constexpr const char* kDays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// The calls' columns of [ReportTable] in its order, each with the fields it shows (none: always
// copied) and the expression that fills it. A column showing a field the user may not see is
// filled with NULL, or an empty text where the column takes no NULL.
struct ReportColumn {
    // A null field is no restriction; with two fields set, the user must see both.
    const char* field;
    const char* alsoField;
    const char* expression;
    const char* hidden = "NULL";
};

// The values go into [ReportTable] by position, so an entry moved or added here needs the same
// change in that table.
constexpr ReportColumn kReportColumns[] = {
    {nullptr, nullptr, "[call_id]"},
    {zel_field::kExtension, nullptr, "[extensions].[name] AS [operator]", "''"},
    {zel_field::kCallTime, nullptr, "datetime([calls].[date_time]) AS [date_time]"},
    // The area code is part of the caller's number.
    {zel_field::kCallerId, nullptr, "[area_code]"},
    {zel_field::kCallerId, nullptr, "[calls].[callerid] AS [caller_id]"},
    {zel_field::kDialledNumber, nullptr, "[calls].[dialledid] AS [dialled_id]"},
    {zel_field::kRingTime, nullptr, "[ring_duration]"},
    // A call the index gives no direction has none here either (NULL): reports count it apart
    // from the outgoing ones.
    {zel_field::kDirection, nullptr,
     "(CASE WHEN [calls].[direction] = 'I' THEN 73 WHEN [calls].[direction] = 'O' THEN 79 END) "
     "AS [direction]"},
    // Which of the two a call fills tells its direction.
    {zel_field::kDirection, zel_field::kDuration,
     "(CASE WHEN [calls].[direction] = 'I' THEN [duration] ELSE '0' END) AS [duration_in]"},
    {zel_field::kDirection, zel_field::kDuration,
     "(CASE WHEN [calls].[direction] = 'O' THEN [duration] ELSE '0' END) AS [duration_out]"},
    {zel_field::kDuration, nullptr, "[duration]"},
    {zel_field::kCallTime, nullptr,
     "(strftime('%w',[calls].[date_time], '-1 days')) AS [week_day]"},
    {zel_field::kCallTime, nullptr, "(strftime('%H', [calls].[date_time])) AS [rounded_time]"},
    {zel_field::kComment, nullptr, "[calls].[comment] AS [comment]"},
};

// Writes the INSERT for what this user may see. Someone without the direction field gets NULL for
// the direction and for both split durations but keeps [duration]; someone without the duration
// field loses all three durations and keeps the direction.
std::string FillCallsSql(const ZelFieldAccess& fields) {
    const auto sees = [&](const char* field) { return !field || fields.Sees(field); };
    std::string columns;
    for (const ReportColumn& column : kReportColumns) {
        if (!columns.empty())
            columns += ",";
        columns += sees(column.field) && sees(column.alsoField) ? column.expression : column.hidden;
    }
    // Inner joins: a listed call without a matching folder or extension row is left out of the
    // report.
    return "INSERT INTO [report].[ReportTable] SELECT " + columns +
           " FROM ([calls] INNER JOIN [folders] ON [folders].[folder_id]=[calls].[folder_id] "
           "INNER JOIN [extensions] ON [extensions].[extension_id]=[calls].[extension_id])WHERE "
           "[calls].[call_id] IN (SELECT [call_id] FROM {{calls_table}});";
}

// SELECT * relies on [score_cards] having the same columns in the same order as the table created
// in kCreateScoreCards.
const char* const kFillScoreCards =
    "INSERT INTO [report].[ScoreCard] SELECT * FROM [score_cards] WHERE [call_id] IN (SELECT "
    "[call_id] FROM {{calls_table}});";

// Reads the cards already copied to the report, so it has to run after them. Without cards it
// still creates the table, with no rows.
const char* const kFillScoreItems =
    "CREATE TABLE [report].[ScoreCardItems] AS SELECT * FROM [score_card_items]WHERE "
    "[score_card_id] IN (SELECT [score_card_id] FROM [report].[ScoreCard]);";

const char* const kCreateScoreCards =
    "CREATE TABLE [report].[ScoreCard] ([score_card_id] INTEGER, [call_id] INTEGER, [title] "
    "VARCHAR(1024), [date_scored] TIMESTAMP, [scored_by] VARCHAR(1024), [score] NUMERIC, "
    "[score_pct] NUMERIC);";

// Pairs each of the 7 days with each of the 24 hours, 168 slots. The outer join keeps a slot
// without calls as one row with a null [call_id], so counting that column gives 0 there. A call at
// 09:42 has the hour 09 and falls in the slot 09:00:00.
const char* const kCreateView =
    "CREATE VIEW [report].[CallsWeekDayXTime] AS SELECT [DayOfWeek].[dow], [DayOfWeek].[day], "
    "[TimeOfDay].[theTime], [TimeOfDay].[t24], [TimeOfDay].[t12], [ReportTable].[call_id] FROM "
    "[DayOfWeek],[TimeOfDay] LEFT OUTER JOIN [ReportTable] ON [ReportTable].[week_day] = "
    "[DayOfWeek].[dow] AND [ReportTable].[rounded_time] = strftime('%H',[TimeOfDay].[theTime]);";

// The list table's name as the statements write it: bracketed unless it already is.
std::string QuotedTable(const std::string& table) {
    return !table.empty() && table.front() == '[' ? table : "[" + table + "]";
}

}  // namespace

ZelReportData::ZelReportData() = default;

ZelReportData::~ZelReportData() {
    // The path is set only while a file is attached, so it also serves as the flag for that.
    if (!m_path.empty())
        DetachReport();
}

bool ZelReportData::Run(const std::string& sql) {
    const auto statement = sqlrun::NewStatement(m_connection);
    return statement && sqlrun::Exec(*statement, sql);
}

// Leaves the helper tables filled and the score tables of an earlier report removed. A false
// return can come before or after the file was attached; the path records which.
bool ZelReportData::AttachReport(ODBCClient::ConnectionPtr connection, const std::string& path) {
    m_index.reset();
    if (connection && !connection->Dialect().IsSQLite()) {
        // The file cannot be attached to a server's connection: an SQLite connection of its
        // own, over an empty in-memory database, takes it.
        m_index = std::move(connection);
        std::string completed;
        connection = ODBCClient::DriverConnect(
            "driver={SQLite3 ODBC Driver};database=:memory:;Server=;timeout=10000;", completed);
        if (!connection) {
            m_index.reset();
            return false;
        }
    }
    m_connection = std::move(connection);
    // The path is written as a literal with its quotes doubled: a temporary folder named with a
    // quote cannot change the statement.
    const std::string attach = sqlrun::Fill("ATTACH DATABASE {{report_db_file}} AS [report];",
                                            "report_db_file", sqlrun::Literal(path));
    if (!Run(attach)) {
        MainLog()->Log("Report - Query failed: SQL: %s\n", attach.c_str());
        return false;
    }
    // Recorded as soon as the attach worked, so that the destructor detaches the file even when a
    // later step here fails.
    m_path = path;

    bool ok = Run("DROP TABLE IF EXISTS [report].[DayOfWeek];") &&
              Run("CREATE TABLE [report].[DayOfWeek] ([dow] INTEGER, [day] VARCHAR(3));");
    for (int day = 0; ok && day < 7; ++day) {
        char sql[80];
        // The quoted number is stored as an integer, because SQLite converts it for an INTEGER
        // column.
        std::snprintf(sql, sizeof sql, "INSERT INTO [report].[DayOfWeek] VALUES ('%d','%s')", day,
                      kDays[day]);
        ok = Run(sql);
    }
    if (!ok)
        return false;

    ok = Run("DROP TABLE IF EXISTS [report].[TimeOfDay]") &&
         Run("CREATE TABLE [report].[TimeOfDay] ([theTime] TIME, [t24] VARCHAR(5), [t12] "
             "VARCHAR(8))");
    for (int hour = 0; ok && hour < 24; ++hour) {
        char sql[120];
        // Hour 0 gives 00:00:00, 00:00 and 12:00 AM; hour 12 gives 12:00 PM; hour 13 gives
        // 13:00:00, 13:00 and 1:00 PM.
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO [report].[TimeOfDay] VALUES ('%02d:00:00', '%02d:00', '%d:00 "
                      "%s')",
                      hour, hour, hour % 12 == 0 ? 12 : hour % 12, hour < 12 ? "AM" : "PM");
        ok = Run(sql);
    }
    if (!ok)
        return false;

    // A file used before may hold tables of an earlier report.
    try {
        Table_Comment comments(m_connection);
        if (!Run("DROP TABLE IF EXISTS " + comments.GetName()) || !comments.Create())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // FillReport makes both with a plain CREATE TABLE, which would fail on a table left from
    // before.
    Run("DROP TABLE IF EXISTS [report].[ScoreCardItems]");
    Run("DROP TABLE IF EXISTS [report].[ScoreCard]");
    return true;
}

// The values are bound and not written into the SQL, so a list name with quotes is stored as it
// is.
bool ZelReportData::AddComment(const std::string& name, const std::string& value) {
    const auto statement = sqlrun::NewStatement(m_connection);
    return statement &&
           sqlrun::ExecBound(*statement, Table_Comment(m_connection).GetInsertSQL(), {name, value});
}

// Needs an attached file and the field access already set. The order matters: the calls table is
// created and filled, then the score cards, then their items, and last the view over the calls.
bool ZelReportData::FillReport(const std::string& listTable) {
    MainLog()->Log("ZelReport - Adding records to report...\n");
    const std::string table = QuotedTable(listTable);
    bool created = false;
    try {
        // An exception counts as a table not created and ends in the same logged failure.
        created = Table_Report(m_connection).Create();
    } catch (const std::exception&) {
    }
    if (!created) {
        MainLog()->Log("Report - *** ERROR *** Failed to create report calls table\n");
        return false;
    }
    const std::string calls = sqlrun::Fill(FillCallsSql(m_fields), "calls_table", table);
    // The copy has to come first, since the statement then reads the temporary tables. With an
    // SQLite index there is nothing to copy and it reads the index's tables directly.
    if ((m_index && !index_rows_copy::CopyListedRows(m_index, table, m_connection)) ||
        !Run(calls)) {
        MainLog()->Log("Report - *** ERROR *** Failed to create report calls table. SQL: %s\n",
                       calls.c_str());
        return false;
    }

    // Without the score field the score tables stay empty.
    std::vector<std::string> scores = {kCreateScoreCards};
    if (m_fields.Sees(zel_field::kScore))
        scores.push_back(sqlrun::Fill(kFillScoreCards, "calls_table", table));
    scores.push_back(kFillScoreItems);
    for (const std::string& sql : scores) {
        if (!Run(sql)) {
            MainLog()->Log("Report - *** ERROR *** Failed to create report scores table. SQL: %s\n",
                           sql.c_str());
            MainLog()->Log("Report - *** ERROR *** Failed to add scores to report.\n");
            return false;
        }
    }

    if (!Run("DROP VIEW IF EXISTS [report].[CallsWeekDayXTime];") || !Run(kCreateView))
        return false;

    // Counted in the finished table and not in the list, so calls dropped by the joins do not show
    // in the log's number.
    std::string count;
    const auto statement = sqlrun::NewStatement(m_connection);
    if (!statement || !sqlrun::QueryText(*statement, "SELECT COUNT() FROM [report].[ReportTable];",
                                         {}, 32, count))
        return false;
    MainLog()->Log("ZelReport - done, added %ld records to report.\n", std::atol(count.c_str()));
    return true;
}

void ZelReportData::DetachReport() {
    MainLog()->Log("ZelReport - Closing database '%s'.\n", m_path.c_str());
    // Needs the connection, so it runs before the reset. Clearing the path last keeps the
    // destructor from detaching a second time.
    Run("DETACH DATABASE [report];");
    m_connection.reset();
    m_index.reset();
    m_path.clear();
}

// Empty once the file is detached, or when its path gives no file URL; callers take that as no
// report.
std::string ZelReportData::GetConnectionString() const {
    if (m_path.empty())
        return {};
    const std::string url = PathToFileUrl(m_path);
    if (url.empty())
        return {};
    return "driver={SQLite3 ODBC Driver};database=" + url +
           ";Server=;syncpragma=NORMAL;timeout=10000;fksupport=1;";
}
