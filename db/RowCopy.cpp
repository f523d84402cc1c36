#include "db/RowCopy.h"

#include <vector>

#include "db/SqlRun.h"
#include "db/Utf16.h"

namespace sqlrun {

namespace {

// Column `column` of the current row as UTF-8, read in parts when long; false for NULL.
bool ReadColumn(ODBCClient::Statement& statement, SQLUSMALLINT column, std::string& value,
                bool& ok) {
    value.clear();
    std::u16string wide;
    std::vector<SQLWCHAR> buffer(1024);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement.Handle(), column, SQL_C_WCHAR, buffer.data(),
                       static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!ODBCClient::Succeeded(rc)) {
            ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
            ok = false;
            return false;
        }
        if (indicator == SQL_NULL_DATA)
            return false;
        size_t units = 0;
        while (units < buffer.size() - 1 && buffer[units] != 0)
            ++units;
        wide.append(reinterpret_cast<const char16_t*>(buffer.data()), units);
        if (rc == SQL_SUCCESS)
            break;  // the whole value was read
    }
    value = Utf16ToUtf8(wide);
    return true;
}

}  // namespace

bool CopyRows(const ODBCClient::ConnectionPtr& from, const std::string& select,
              const ODBCClient::ConnectionPtr& to, const std::string& insert) {
    auto reader = NewStatement(from);
    auto writer = NewStatement(to);
    if (!reader || !writer || !ODBCClient::Succeeded(ODBCClient::ExecDirect(select, *reader)) ||
        !ODBCClient::Succeeded(ODBCClient::Prepare(*writer, insert)))
        return false;
    SQLSMALLINT columns = 0;
    if (!ODBCClient::Succeeded(SQLNumResultCols(reader->Handle(), &columns)))
        return false;
    std::vector<std::string> values(static_cast<size_t>(columns));
    std::vector<SQLLEN> indicators(values.size());
    bool ok = true;
    for (;;) {
        const SQLRETURN rc = SQLFetch(reader->Handle());
        if (rc == SQL_NO_DATA)
            break;
        if (!ODBCClient::Succeeded(rc)) {
            ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, reader->Handle());
            return false;
        }
        for (SQLSMALLINT c = 0; c < columns && ok; ++c) {
            const size_t i = static_cast<size_t>(c);
            const bool present =
                ReadColumn(*reader, static_cast<SQLUSMALLINT>(c + 1), values[i], ok);
            ok = ok && ODBCClient::Succeeded(ODBCClient::BindTextParameter(
                           *writer, static_cast<SQLUSMALLINT>(c + 1), values[i], indicators[i]));
            if (!present)
                indicators[i] = SQL_NULL_DATA;
        }
        if (!ok || !ODBCClient::Succeeded(ODBCClient::Execute(*writer)))
            return false;
        SQLFreeStmt(writer->Handle(), SQL_CLOSE);
    }
    return ok;
}

}  // namespace sqlrun
