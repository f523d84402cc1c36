/*
 * Ties a list of field buffers to an ODBC statement, for reading blocks of rows or sending them as
 * parameters. The order in which fields are added sets both the column and the parameter numbers.
 * For reading, Open binds the buffers and runs the query, then Move fetches blocks and puts every
 * field on the same row through SetRow. For writing, BindParameters sizes and binds a block, and
 * BindRowsAsParameters can then bind a range of its rows. The driver keeps the bound addresses, so
 * a field must not be resized between binding and the execute or fetch that uses them.
 */
#include "db/ODBCRowSet.h"

#include <stdexcept>

#include "core/QmLogger.h"

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
SQLLEN RoundUp4(SQLULEN size) {
    return static_cast<SQLLEN>((size + 3) / 4 * 4);
}

// ODBC takes integer attributes through the same pointer argument as real addresses.
SQLPOINTER AsPointer(SQLULEN value) {
    return reinterpret_cast<SQLPOINTER>(value);
}

// Anything but SQL_SUCCESS is logged, yet only a code that Succeeded rejects makes this false.
bool SetAttr(ODBCClient::Statement& statement, SQLINTEGER attribute, SQLPOINTER value) {
    const SQLRETURN rc = SQLSetStmtAttr(statement.Handle(), attribute, value, 0);
    if (rc != SQL_SUCCESS)
        ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    return ODBCClient::Succeeded(rc);
}

}  // namespace

ODBCRowSet::ODBCRowSet(ODBCClient::ConnectionPtr connection, std::string source)
    : m_connection(std::move(connection)), m_source(std::move(source)) {}

ODBCRowSet::~ODBCRowSet() {
    Close();
}

// Names are compared exactly as written, so a difference in case makes a different column. Only
// the field's address is kept, so the field must outlive its use here.
void ODBCRowSet::AddField(ODBCFieldBase& field, const std::string& name, unsigned flags) {
    for (const auto& existing : m_fields) {
        if (existing->name == name)
            throw std::invalid_argument("duplicate column name " + name);
    }
    m_fields.push_back(std::make_shared<Field>(Field{name, {}, &field, flags}));
}

void ODBCRowSet::AddExpression(ODBCFieldBase& field, const std::string& name,
                               const std::string& expression) {
    AddField(field, name, 0);
    // AddField appends, so the last entry is the new one; for a duplicate name it throws before
    // this line.
    m_fields.back()->expression = expression;
}

// Lists the columns in the order BindColumns numbers them, so a SELECT built from this list fills
// the matching buffers. A plain field a and a field b with expression x+1 give "a,(x+1) AS b".
std::string ODBCRowSet::GetColumnList() const {
    std::string list;
    for (const auto& field : m_fields) {
        if (!list.empty())
            list += ",";
        if (field->expression.empty()) {
            list += field->name;
        } else {
            list += "(" + field->expression + ") AS " + field->name;
        }
    }
    return list;
}

ODBCClient::Statement& ODBCRowSet::GetStatement() {
    // The same statement is reused until Close drops it; the next call then allocates another.
    if (!m_statement)
        m_statement = ODBCClient::AllocStatement(m_connection);
    return *m_statement;
}

void ODBCRowSet::ResizeFields(size_t rows) {
    for (const auto& field : m_fields)
        field->buffer->Resize(rows);
}

SQLSMALLINT ODBCRowSet::ParameterBufferType(const ODBCFieldBase& field) const {
    // A server takes the value of an unsigned buffer as it is and refuses one above the signed
    // range of SQL_INTEGER (half of all pass phrase hashes). SQLite stores the same bits as a
    // signed number: a server is sent them that way, so both hold the same values.
    const SQLSMALLINT type = field.GetParameterBufferType();
    // The bits stay the same and only their reading changes: 3000000000 is sent as -1294967296.
    // With no connection the unsigned type is kept.
    if (type == SQL_C_ULONG && m_connection && !m_connection->Dialect().IsSQLite())
        return SQL_C_SLONG;
    return type;
}

bool ODBCRowSet::BindParameters(ODBCClient::Statement& statement, size_t rows) {
    if (rows < 1)
        rows = 1;
    // Must come before the binding below, since resizing can move the arrays whose addresses are
    // handed to the driver.
    ResizeFields(rows);
    if (!SetAttr(statement, SQL_ATTR_PARAM_BIND_TYPE, AsPointer(SQL_PARAM_BIND_BY_COLUMN)) ||
        !SetAttr(statement, SQL_ATTR_PARAMSET_SIZE, AsPointer(rows))) {
        return false;
    }
    // Recorded for BindRowsAsParameters and SetRow, which take it as their limit.
    m_blockSize = rows;
    SQLUSMALLINT number = 0;
    for (const auto& field : m_fields) {
        ODBCFieldBase& buffer = *field->buffer;
        const SQLSMALLINT sqlType = buffer.GetParameterSQLType();
        const SQLLEN elementSize = buffer.GetParameterElementSize();
        // A field with its own parameter form declares its slot less the terminator, so a 48-byte
        // timestamp text gives 47. Date and time types use 19, the length of "yyyy-mm-dd
        // hh:mm:ss". Others use their column size rounded up, so 10 gives 12.
        const SQLULEN columnSize = elementSize != 0 ? static_cast<SQLULEN>(elementSize - 1)
                                   : (sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TYPE_TIME)
                                       ? 19
                                       : static_cast<SQLULEN>(RoundUp4(buffer.GetColumnSize()));
        const SQLRETURN rc = SQLBindParameter(
            statement.Handle(), ++number, SQL_PARAM_INPUT, ParameterBufferType(buffer), sqlType,
            columnSize, 0, buffer.GetParameterBuffer(),
            elementSize != 0 ? elementSize : RoundUp4(buffer.GetColumnSize()),
            buffer.GetIndicators());
        if (rc != SQL_SUCCESS)
            ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
        if (!ODBCClient::Succeeded(rc))
            return false;
    }
    return true;
}

// Parameter numbers run on across the rows. With three fields, first = 2 and count = 2, row 2
// takes parameters 1 to 3 and row 3 takes 4 to 6. The buffers are not resized here, so the values
// already set stay in place.
bool ODBCRowSet::BindRowsAsParameters(ODBCClient::Statement& statement, size_t first,
                                      size_t count) {
    if (first + count > m_blockSize)
        return false;
    // The rows become separate parameters of a single set; the array size left by BindParameters
    // would make the driver read further sets behind each value.
    if (!SetAttr(statement, SQL_ATTR_PARAMSET_SIZE, AsPointer(1)))
        return false;
    SQLUSMALLINT number = 0;
    for (size_t row = first; row < first + count; ++row) {
        for (const auto& field : m_fields) {
            ODBCFieldBase& buffer = *field->buffer;
            const SQLSMALLINT sqlType = buffer.GetParameterSQLType();
            const SQLLEN elementSize = buffer.GetParameterElementSize();
            // One row's value, where the field keeps it.
            const SQLLEN stride =
                elementSize != 0 ? elementSize : static_cast<SQLLEN>(buffer.GetElementSize());
            const SQLULEN columnSize = elementSize != 0 ? static_cast<SQLULEN>(elementSize - 1)
                                       : (sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_TYPE_TIME)
                                           ? 19
                                           : static_cast<SQLULEN>(RoundUp4(buffer.GetColumnSize()));
            // Moves to this row's slot in the array: a timestamp text in row 2 starts at byte 96.
            // The indicator pointer below moves by the same row.
            char* value =
                static_cast<char*>(buffer.GetParameterBuffer()) + row * static_cast<size_t>(stride);
            const SQLRETURN rc = SQLBindParameter(statement.Handle(), ++number, SQL_PARAM_INPUT,
                                                  ParameterBufferType(buffer), sqlType, columnSize,
                                                  0, value, stride, buffer.GetIndicators() + row);
            if (rc != SQL_SUCCESS)
                ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
            if (!ODBCClient::Succeeded(rc))
                return false;
        }
    }
    return true;
}

// Result column n goes into the nth field, so the query must select its columns in the order the
// fields were added.
bool ODBCRowSet::BindColumns(ODBCClient::Statement& statement, size_t rows) {
    if (rows < 1)
        rows = 1;
    ResizeFields(rows);
    // Rows count as absent until a fetch fills in their status. The driver writes into this array,
    // so it has to get its final size before its address is passed below.
    m_rowStatus.assign(rows, SQL_ROW_NOROW);
    if (!SetAttr(statement, SQL_ATTR_ROW_BIND_TYPE, AsPointer(SQL_BIND_BY_COLUMN)) ||
        !SetAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, AsPointer(rows)) ||
        !SetAttr(statement, SQL_ATTR_ROW_STATUS_PTR, m_rowStatus.data())) {
        return false;
    }
    m_blockSize = rows;
    SQLUSMALLINT number = 0;
    for (const auto& field : m_fields) {
        ODBCFieldBase& buffer = *field->buffer;
        const SQLRETURN rc =
            SQLBindCol(statement.Handle(), ++number, buffer.GetBufferType(), buffer.GetBuffer(),
                       RoundUp4(buffer.GetColumnSize()), buffer.GetIndicators());
        if (rc != SQL_SUCCESS)
            ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
        if (!ODBCClient::Succeeded(rc))
            return false;
    }
    return true;
}

bool ODBCRowSet::Open(const std::string& sql, size_t rows) {
    try {
        ODBCClient::Statement& statement = GetStatement();
        // The cursor type cannot be changed while a cursor is open, so this comes before the
        // attributes.
        SQLFreeStmt(statement.Handle(), SQL_CLOSE);  // a result still open from before
        const SQLULEN cursor = m_forwardOnly ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
        if (!SetAttr(statement, SQL_ATTR_CURSOR_TYPE, AsPointer(cursor)) ||
            !SetAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &m_rowsFetched) ||
            !BindColumns(statement, rows)) {
            return false;
        }
        const SQLRETURN rc = ODBCClient::ExecDirect(sql, statement);
        // No block is loaded yet: the first Move has to fetch one.
        m_firstRow = 0;
        m_current = 0;
        return ODBCClient::Succeeded(rc);
    } catch (const std::exception& e) {
        // An exception, such as a failed statement allocation, is logged and reported to the
        // caller as false.
        MainLog()->Log("ODBC: *** ERROR *** Exception '%s' in Open(%s)\n", e.what(), sql.c_str());
        return false;
    }
}

// Loads one block into the bound buffers. The statement must exist, which Move checks first.
bool ODBCRowSet::Fetch(SQLSMALLINT orientation, SQLLEN offset) {
    // Cleared first, so that after a failed fetch RowIsValid does not accept rows by an old count.
    m_rowsFetched = 0;
    const SQLRETURN rc = SQLFetchScroll(m_statement->Handle(), orientation, offset);
    // The end of the result is a normal outcome with nothing to report.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
        ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, m_statement->Handle());
    }
    return ODBCClient::Succeeded(rc);
}

// The last block of a result may be partly filled, so the index is checked against the rows
// fetched and not the block size.
bool ODBCRowSet::RowIsValid(size_t index) const {
    if (index >= m_rowsFetched || index >= m_rowStatus.size())
        return false;
    // The ODBC codes for a deleted row (1), no row (3) and a row in error (5) are odd; those for
    // usable rows are even.
    return (m_rowStatus[index] & 1) == 0;
}

// Works with 1-based row numbers over the whole result and fetches only when the target lies
// outside the loaded block.
bool ODBCRowSet::Move(Direction direction, SQLLEN offset) {
    if (!m_statement)
        return false;
    // With no block loaded there is no current row to count from, so kPrior and kRelative are
    // refused. A forward-only cursor refuses kAbsolute here too.
    if (m_firstRow == 0) {
        SQLSMALLINT orientation;
        SQLLEN first;
        if (direction == kNext || direction == kFirst) {
            orientation = m_forwardOnly ? SQL_FETCH_NEXT : SQL_FETCH_FIRST;
            first = 1;
        } else if (direction == kAbsolute && !m_forwardOnly) {
            if (offset <= 0)
                return false;
            orientation = SQL_FETCH_ABSOLUTE;
            first = offset;
        } else {
            return false;
        }
        if (!Fetch(orientation, first))
            return false;
        // Set only after a successful fetch; on failure it stays 0 and no block counts as loaded.
        m_firstRow = first;
        SetRow(0);
        return RowIsValid(0);
    }

    // With a block starting at row 101 and index 4 within it, the current row is 105.
    const SQLLEN current = m_firstRow + static_cast<SQLLEN>(m_current);
    SQLLEN target;
    switch (direction) {
        case kNext:
            target = current + 1;
            break;
        case kFirst:
            target = 1;
            break;
        case kAbsolute:
            target = offset;
            break;
        case kPrior:
            target = current - 1;
            break;
        case kRelative:
            target = current + offset;
            break;
        default:
            target = current;
            break;
    }
    // Rows are numbered from 1, so stepping back from the first row ends here and leaves the
    // position unchanged.
    if (target <= 0)
        return false;
    // One past the block's last possible row: a block of 100 from row 101 ends at 201. Target 150
    // is then index 49 and needs no fetch.
    const SQLLEN blockEnd = m_firstRow + static_cast<SQLLEN>(m_blockSize);
    if (target >= m_firstRow && target < blockEnd) {
        const auto index = static_cast<size_t>(target - m_firstRow);
        SetRow(index);
        // In a partly filled block the index can lie beyond the rows fetched; the position has
        // moved by then, but the result is false.
        return RowIsValid(index);
    }

    // Outside the loaded block: the next block follows on from the cursor; any other target
    // is fetched by its absolute row number.
    bool fetched;
    // SQL_FETCH_NEXT advances by a whole block, so it fits only when the target is the row right
    // after this one.
    if (target == blockEnd && direction == kNext) {
        fetched = Fetch(SQL_FETCH_NEXT, 0);
    } else if (m_forwardOnly) {
        fetched = false;
    } else if (target == 1) {
        fetched = Fetch(SQL_FETCH_FIRST, 0);
    } else {
        fetched = Fetch(SQL_FETCH_ABSOLUTE, target);
    }
    // The buffers no longer match a known position, so the block is forgotten and the next Move
    // starts as after Open.
    if (!fetched) {
        m_firstRow = 0;
        m_current = 0;
        return false;
    }
    // The target is the first row of the new block, wherever the old block boundaries were.
    m_firstRow = target;
    SetRow(0);
    return RowIsValid(0);
}

// The limit is the block size and not the rows fetched, so it also serves blocks being filled for
// writing. The check comes before the loop, so a bad row moves no field.
void ODBCRowSet::SetRow(size_t row) {
    if (row >= m_blockSize)
        throw std::invalid_argument("ODBCRowSet row out of range");
    for (const auto& field : m_fields)
        field->buffer->SetCurrentRow(row);
    m_current = row;
}

// Can be called repeatedly: without a statement it does nothing. The fields and their buffers
// stay, so Open can be called again.
void ODBCRowSet::Close() {
    if (!m_statement)
        return;
    const SQLHSTMT handle = m_statement->Handle();
    SQLCancel(handle);
    // Back to single rows, and the driver gives up the addresses of the status array and the row
    // count. Results are ignored, as the statement is released in any case.
    SQLSetStmtAttr(handle, SQL_ATTR_PARAMSET_SIZE, AsPointer(1), 0);
    SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, AsPointer(1), 0);
    SQLSetStmtAttr(handle, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    // Drops the column and parameter addresses that point into the field buffers before the
    // statement is let go.
    SQLFreeStmt(handle, SQL_UNBIND);
    SQLFreeStmt(handle, SQL_RESET_PARAMS);
    m_statement.reset();
    m_firstRow = 0;
    m_current = 0;
}
