/*
 * Binds the columns of the report's calls and comments tables to their fields. Keep the AddField
 * calls of Table_Report in the order of the SELECT list in kFillCalls, which inserts by position
 * and names no target columns.
 */
#include "reports/ReportTables.h"

ZelReportData::Table_Report::Table_Report(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[report].[ReportTable]", std::move(connection), false) {
    AddField(call_id, "[call_id]", ODBCRowSet::kPrimaryKey);
    AddField(operator_name, "[operator]", ODBCRowSet::kNotNull);
    AddField(date_time, "[date_time]");
    AddField(area_code, "[area_code]");
    AddField(caller_id, "[caller_id]");
    AddField(dialled_id, "[dialled_id]");
    AddField(ring_duration, "[ring_duration]");
    AddField(direction, "[direction]");
    AddField(duration_in, "[duration_in]");
    AddField(duration_out, "[duration_out]");
    AddField(duration, "[duration]");
    AddField(week_day, "[week_day]");
    AddField(rounded_time, "[rounded_time]");
    AddField(comment, "[comment]");
}

// AddComment binds its two values in this order, the name first.
ZelReportData::Table_Comment::Table_Comment(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[report].[Comments]", std::move(connection), false) {
    AddField(name, "[name]", ODBCRowSet::kUnique);
    AddField(value, "[value]");
}
