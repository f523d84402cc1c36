/*
 * Declares a table whose public fields hold the values of a row to insert and, after a select, of
 * the row read back.
 */
#pragma once

#include <cstdint>

#include "db/ODBCTable.h"

// Small tables with one column of each kind the tests need.
class RowsTable : public ODBCTable {
public:
    RowsTable(ODBCClient::ConnectionPtr connection, const char* name = "[rows]")
        : ODBCTable(name, std::move(connection), false) {
        // Only [n] needs a value, so a test can leave the other columns NULL.
        AddField(n, "[n]", ODBCRowSet::kNotNull);
        AddField(label, "[label]");
        AddField(stamp, "[stamp]");
        AddField(big, "[big]");
        AddField(small, "[small]");
        AddField(flag, "[flag]");
        AddField(code, "[code]");
    }
    ODBCField<int32_t> n;
    ODBCField<ODBCWideText, 260> label;
    ODBCField<SQL_TIMESTAMP_STRUCT> stamp;
    ODBCField<uint64_t> big;
    ODBCField<uint32_t> small;
    ODBCField<bool> flag;
    ODBCField<ODBCNarrowText, 2> code;
};
