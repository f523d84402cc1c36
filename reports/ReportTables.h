/*
 * Declares the calls and comments tables of the report database as nested classes of
 * ZelReportData, which creates them and fills them by SQL.
 */
#pragma once

#include <cstdint>

#include "db/ODBCTable.h"
#include "reports/ZelReportData.h"

// The declared tables of the report database, columns in their order.

class ZelReportData::Table_Report : public ODBCTable {
public:
    explicit Table_Report(ODBCClient::ConnectionPtr connection);
    ODBCField<uint64_t> call_id;
    ODBCField<ODBCWideText, 50> operator_name;
    ODBCField<SQL_TIMESTAMP_STRUCT> date_time;
    ODBCField<ODBCNarrowText, 4> area_code;
    ODBCField<ODBCNarrowText, 32> caller_id;
    ODBCField<ODBCNarrowText, 16> dialled_id;
    ODBCField<int32_t> ring_duration;
    // The character code of the direction: 73 for 'I', 79 for everything else.
    ODBCField<int32_t> direction;
    ODBCField<int32_t> duration_in;
    ODBCField<int32_t> duration_out;
    ODBCField<int32_t> duration;
    // Counts from Monday = 0 to Sunday = 6, like [DayOfWeek].[dow].
    ODBCField<int32_t> week_day;
    // Filled with the hour alone, such as '14' for a call at 14:35.
    ODBCField<SQL_TIMESTAMP_STRUCT> rounded_time;
    ODBCField<ODBCNarrowText, 1024> comment;
};

class ZelReportData::Table_Comment : public ODBCTable {
public:
    explicit Table_Comment(ODBCClient::ConnectionPtr connection);
    ODBCField<ODBCWideText, 1024> name;
    ODBCField<ODBCWideText, 1024> value;
};
