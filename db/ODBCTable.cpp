#include "db/ODBCTable.h"

#include <algorithm>
#include <cstdio>

#include "core/QmLogger.h"

namespace {

// The SQLite driver prepares a plain INSERT again for every row of a parameter array. A
// statement that starts with a common table expression is kept prepared across the rows, which
// makes block inserts several times faster. The rows affected count is then not reported; no
// caller reads it.
constexpr const char* kBulkInsertPrefix = "WITH c AS (SELECT 1) ";
// Parameters of one statement that inserts many rows. The server describes a prepared
// statement's parameters in one message of 2 + 4 per parameter bytes, and the libpq of Debian 12's
// first releases refuses such a message longer than 30,000 bytes: the statement cannot be
// prepared at all.
constexpr size_t kLongestParameterDescription = 30000;
constexpr size_t kMostParameters = (kLongestParameterDescription - 2) / 4;

std::string SQLTypeName(const ODBCFieldBase& field, const SqlDialect& dialect) {
    std::string type = dialect.ColumnType(field.GetSQLType(), field.GetColumnSize());
    if (type.empty())
        throw ODBCRowSet::Exception("unsupported ODBC type");
    return type;
}

std::string StripBrackets(const std::string& name) {
    std::string bare;
    for (char c : name) {
        if (c != '[' && c != ']')
            bare += c;
    }
    return bare;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Steps past the inserted text: TEMP TABLE itself contains TABLE, so searching from the
        // same place would never end. In CREATE TABLE the match at 7 continues at 17.
        at += to.size();
    }
}

}  // namespace

ODBCTable::ODBCTable(std::string name, ODBCClient::ConnectionPtr connection, bool temporary)
    : m_temporary(temporary), m_name(std::move(name)), m_rowSet(std::move(connection), m_name) {}

ODBCTable::~ODBCTable() {
    // Scratch tables are named with a leading number sign (inside the brackets).
    const size_t first = m_name.find_first_not_of('[');
    // For [#work] the first other character is the number sign at 1, so the table is dropped.
    if (first == std::string::npos || m_name[first] != '#')
        return;
    m_rowSet.Close();
    // An exception leaving a destructor would end the program, so it is only logged.
    try {
        auto statement = ODBCClient::AllocStatement(GetConnection());
        ODBCClient::ExecDirect("DROP TABLE IF EXISTS " + m_name, *statement);
    } catch (const std::exception& e) {
        MainLog()->Log("ODBC: *** ERROR *** Exception '%s' dropping %s\n", e.what(),
                       m_name.c_str());
    }
}

std::string ODBCTable::GetCreateSQL() const {
    const auto& fields = m_rowSet.GetFields();
    if (fields.empty())
        throw ODBCRowSet::Exception("cannot create table with no fields");
    const SqlDialect& dialect = GetConnection() ? GetConnection()->Dialect() : SqlDialect::SQLite();
    std::string columns;
    std::string indexes;
    std::string ids;
    for (const auto& field : fields) {
        const unsigned flags = field->flags;
        if (!columns.empty())
            columns += ",";
        const bool id =
            (flags & ODBCRowSet::kPrimaryKey) && field->buffer->GetSQLType() != SQL_VARCHAR;
        columns += field->name + " " +
                   (id && !dialect.IsSQLite() ? dialect.IdColumnType()
                                              : SQLTypeName(*field->buffer, dialect));
        if (id)
            ids += dialect.IdDefaultSql(m_name, field->name);
        if (flags & ODBCRowSet::kPrimaryKey)
            columns += " PRIMARY KEY";
        if (flags & ODBCRowSet::kNotNull)
            columns += " NOT NULL";
        if ((flags & ODBCRowSet::kUnique) && !(flags & ODBCRowSet::kPrimaryKey)) {
            columns += " UNIQUE";
        }
        if ((flags & ODBCRowSet::kIndexed) && !(flags & ODBCRowSet::kPrimaryKey)) {
            const std::string indexName = "idx_" + StripBrackets(field->name);
            if (flags & ODBCRowSet::kUnique) {
                indexes += "CREATE UNIQUE INDEX IF NOT EXISTS [idx_" + indexName + "] ON " +
                           m_name + " (" + field->name + ");";
            } else {
                indexes += "CREATE INDEX IF NOT EXISTS [idx_" + indexName + "] on " + m_name +
                           " (" + field->name + ");";
            }
        }
    }
    std::string text = "CREATE TABLE IF NOT EXISTS " + m_name + " (" + columns + ");" + indexes;
    if (m_temporary)
        ReplaceAll(text, "TABLE", "TEMP TABLE");
    return text + ids;
}

// Exceptions from building the text or allocating the statement reach the caller, unlike in the
// insert methods. A table that already exists keeps its columns, even if the declaration has
// changed.
bool ODBCTable::Create() {
    const std::string sql = GetCreateSQL();
    auto statement = ODBCClient::AllocStatement(GetConnection());
    return ODBCClient::ExecDirect(sql, *statement) < 2;
}

std::string ODBCTable::GetSelectSQL() const {
    return "SELECT " + m_rowSet.GetColumnList() + " FROM " + m_name;
}

std::string ODBCTable::GetInsertSQL() const {
    return GetInsertSQL(1);
}

std::string ODBCTable::GetInsertSQL(size_t rows) const {
    std::string marks;
    for (size_t i = 0; i < m_rowSet.GetFields().size(); ++i)
        marks += i ? ",?" : "?";
    std::string values = "(" + marks + ")";
    for (size_t row = 1; row < rows; ++row)
        values += ",(" + marks + ")";
    return "INSERT INTO " + m_name + " (" + m_rowSet.GetColumnList() + ") VALUES" + values + ";";
}

bool ODBCTable::QueryScalar(const std::string& sql, SQLSMALLINT type, void* value) {
    try {
        auto statement = ODBCClient::AllocStatement(GetConnection());
        if (!ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)))
            return false;
        SQLRETURN rc = SQLFetch(statement->Handle());
        if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
            ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement->Handle());
        }
        if (!ODBCClient::Succeeded(rc))
            return false;
        SQLLEN indicator = 0;
        // The length of 0 is ignored by ODBC for fixed-size C types, so type must be one of those
        // and value must point to matching storage.
        rc = SQLGetData(statement->Handle(), 1, type, value, 0, &indicator);
        if (rc != SQL_SUCCESS)
            ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement->Handle());
        return ODBCClient::Succeeded(rc) && indicator != SQL_NULL_DATA;
    } catch (const std::exception& e) {
        MainLog()->Log("ODBC: *** ERROR *** Exception '%s' in query (%s)\n", e.what(), sql.c_str());
        return false;
    }
}

// Counting an empty table still yields one row, so 0 means empty.
int32_t ODBCTable::GetRecordCount() {
    SQLINTEGER count = 0;
    if (!QueryScalar("SELECT Count() AS [cnt] FROM " + m_name + ";", SQL_C_SLONG, &count)) {
        return -1;
    }
    return count;
}

bool ODBCTable::GetLastInsertId(uint64_t& id) {
    // One row is enough: without the limit the query yields (and the static cursor loads) one
    // row per row of the table.
    SQLUBIGINT value = 0;
    if (!QueryScalar("SELECT last_insert_rowid() AS [cnt] FROM " + m_name + " LIMIT 1;",
                     SQL_C_UBIGINT, &value)) {
        return false;
    }
    id = value;
    return true;
}

bool ODBCTable::PrepareInsertOrUpdateBulk(size_t rows) {
    if (rows < 1)
        rows = 1;
    m_bulkPrepared = false;
    try {
        ODBCClient::Statement& statement = m_rowSet.GetStatement();
        SQLFreeStmt(statement.Handle(), SQL_CLOSE);
        const std::string sql = (rows > 1 ? kBulkInsertPrefix : "") + GetInsertSQL();
        if (!ODBCClient::Succeeded(ODBCClient::Prepare(statement, sql)))
            return false;
        if (!BindParameters(statement, rows))
            return false;
        m_rowStatements.clear();  // bound to the block before
        ResetBlock();
        m_bulkPrepared = true;
        return true;
    } catch (const std::exception& e) {
        MainLog()->Log("ODBC: *** ERROR *** Exception '%s' preparing insert into %s\n", e.what(),
                       m_name.c_str());
        return false;
    }
}

// Only the indicators change; old values stay in the buffers. The count may exceed the block, as
// 101 does after a full block of 100, and ResetIndicators has to accept that.
void ODBCTable::ResetBlock(size_t rows) {
    for (const auto& field : m_rowSet.GetFields())
        field->buffer->ResetIndicators(rows);
    m_rowSet.SetRow(0);
}

bool ODBCTable::ExecuteBlockAsRows(size_t rows) {
    const size_t columns = std::max<size_t>(1, m_rowSet.GetFields().size());
    const size_t perStatement = std::max<size_t>(1, kMostParameters / columns);
    bool sent = true;
    for (size_t first = 0, part = 0; sent && first < rows; first += perStatement, ++part) {
        const size_t count = std::min(perStatement, rows - first);
        ODBCClient::StatementPtr statement;
        // A full part of the block is prepared and bound once; a last part cut short, each time.
        const bool whole = count == perStatement || first + count == m_rowSet.GetBlockSize();
        if (whole && part < m_rowStatements.size() && m_rowStatements[part]) {
            statement = m_rowStatements[part];
        } else {
            statement = ODBCClient::AllocStatement(GetConnection());
            if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, GetInsertSQL(count))) ||
                !m_rowSet.BindRowsAsParameters(*statement, first, count)) {
                sent = false;
                break;
            }
            if (whole) {
                if (m_rowStatements.size() <= part)
                    m_rowStatements.resize(part + 1);
                m_rowStatements[part] = statement;
            }
        }
        sent = ODBCClient::Succeeded(ODBCClient::Execute(*statement));
    }
    ResetBlock(rows + 1);  // the rows sent, and the one being filled
    return sent;
}

bool ODBCTable::ExecuteBlock(size_t rows) {
    if (!GetConnection()->Dialect().IsSQLite())
        return ExecuteBlockAsRows(rows);
    ODBCClient::Statement& statement = m_rowSet.GetStatement();
    SQLRETURN rc = SQLSetStmtAttr(statement.Handle(), SQL_ATTR_PARAMSET_SIZE,
                                  reinterpret_cast<SQLPOINTER>(rows), 0);
    if (ODBCClient::Succeeded(rc))
        rc = ODBCClient::Execute(statement);
    ResetBlock(rows + 1);  // the rows sent, and the one being filled
    return ODBCClient::Succeeded(rc);
}

bool ODBCTable::InsertRow() {
    if (IsBulkPrepared()) {
        const size_t next = m_rowSet.GetCurrentIndex() + 1;
        if (next < m_rowSet.GetBlockSize()) {
            m_rowSet.SetRow(next);
            return true;
        }
        return ExecuteBlock(m_rowSet.GetBlockSize());
    }
    try {
        // Binding one row gives the fields new buffers: the block's statements point at the old.
        m_rowStatements.clear();
        auto statement = ODBCClient::AllocStatement(GetConnection());
        if (!BindParameters(*statement, 1))
            return false;
        return ODBCClient::Succeeded(ODBCClient::ExecDirect(GetInsertSQL(), *statement));
    } catch (const std::exception& e) {
        MainLog()->Log("ODBC: *** ERROR *** Exception '%s' inserting into %s\n", e.what(),
                       m_name.c_str());
        return false;
    }
}

bool ODBCTable::InsertFlushBulk() {
    const size_t pending = m_rowSet.GetCurrentIndex();
    if (pending == 0)
        return true;
    if (m_rowSet.GetBlockSize() > 1 && !ExecuteBlock(pending))
        return false;
    // A server's driver would end the caller's open transaction here.
    if (!GetConnection()->Dialect().IsSQLite() && GetConnection()->OpenTransactions() > 0)
        return true;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, GetConnection()->Handle(), SQL_COMMIT);
    if (rc != SQL_SUCCESS)
        ODBCClient::LogDiagnostics(SQL_HANDLE_DBC, GetConnection()->Handle());
    return rc < 2;
}
