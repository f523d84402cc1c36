/*
 * Runs SQL text over ODBC and reduces each outcome to a bool. The free functions work on a
 * statement handle the caller lends them, while Prepared owns one handle, prepares its text in the
 * constructor and reuses it. Both send values through Bind, whose indicators must stay in place
 * until execution. The bound runs log their values on failure and then call Reset, so the next run
 * starts without an old cursor or old bindings.
 */
#include "db/SqlRun.h"

namespace sqlrun {

namespace {

// ODBC can answer SQL_NO_DATA when an UPDATE or DELETE touches no row, which is no failure here.
// Fetches are tested with ODBCClient::Succeeded instead, so that a missing row counts as false
// there.
bool Succeeded(SQLRETURN rc) {
    return ODBCClient::Succeeded(rc) || rc == SQL_NO_DATA;
}

// Binds one value. SQLite keeps an empty text in any column; a server takes it as text, which a
// number or time column refuses, so there it goes as NULL.
SQLRETURN Bind(ODBCClient::Statement& statement, size_t index, const std::string& value,
               SQLLEN& indicator) {
    // ODBC numbers parameters from 1, the values vector from 0.
    const SQLRETURN rc = ODBCClient::BindTextParameter(
        statement, static_cast<SQLUSMALLINT>(index + 1), value, indicator);
    const auto& connection = statement.GetConnection();
    // Changed after the bind because the indicator is read at execution. Without a connection the
    // engine is unknown and the empty text stays.
    if (value.empty() && connection && !connection->Dialect().IsSQLite())
        indicator = SQL_NULL_DATA;
    return rc;
}

// Prepares the statement and binds the values; the indicators must live until it has run.
bool PrepareBound(ODBCClient::Statement& statement, const std::string& sql,
                  const std::vector<std::string>& values, std::vector<SQLLEN>& indicators) {
    if (!ODBCClient::Succeeded(ODBCClient::Prepare(statement, sql)))
        return false;
    // Sized in full before the first bind: growing the vector later could move indicators already
    // bound.
    indicators.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i)
        if (!ODBCClient::Succeeded(Bind(statement, i, values[i], indicators[i])))
            return false;
    return true;
}

// Closes the cursor and drops the bindings, which point at storage of the finished call. The
// prepared text survives both, so Prepared can execute again without preparing.
void Reset(ODBCClient::Statement& statement) {
    SQLFreeStmt(statement.Handle(), SQL_CLOSE);
    SQLFreeStmt(statement.Handle(), SQL_RESET_PARAMS);
}

}  // namespace

ODBCClient::StatementPtr NewStatement(const ODBCClient::ConnectionPtr& connection) {
    try {
        return ODBCClient::AllocStatement(connection);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool Exec(ODBCClient::Statement& statement, const std::string& sql) {
    return Succeeded(ODBCClient::ExecDirect(sql, statement));
}

bool ExecBound(ODBCClient::Statement& statement, const std::string& sql,
               const std::vector<std::string>& values) {
    // Local to this call, hence the Reset on success and failure alike before it returns.
    std::vector<SQLLEN> indicators;
    const bool ok = PrepareBound(statement, sql, values, indicators) &&
                    Succeeded(ODBCClient::Execute(statement));
    if (!ok)
        ODBCClient::LogBoundValues(statement, values);
    Reset(statement);
    return ok;
}

bool QueryText(ODBCClient::Statement& statement, const std::string& sql,
               const std::vector<std::string>& values, size_t maxChars, std::string& text) {
    text.clear();
    std::vector<SQLLEN> indicators;
    if (!PrepareBound(statement, sql, values, indicators) ||
        !ODBCClient::Succeeded(ODBCClient::Execute(statement))) {
        ODBCClient::LogBoundValues(statement, values);
        Reset(statement);
        return false;
    }
    // The row must be read before Reset closes the cursor. No row leaves text empty, as cleared at
    // the start.
    const bool found = ODBCClient::Succeeded(SQLFetch(statement.Handle())) &&
                       ODBCClient::GetText(statement, maxChars, text);
    Reset(statement);
    return found;
}

// For example, it's becomes 'it''s'.
std::string Literal(const std::string& text) {
    std::string literal = "'";
    for (const char c : text) {
        literal += c;
        if (c == '\'')
            literal += '\'';
    }
    return literal + "'";
}

// The search resumes behind the inserted value, so a value that itself contains the placeholder is
// not expanded again and the loop ends.
std::string Fill(std::string sql, const std::string& name, const std::string& value) {
    const std::string placeholder = "{{" + name + "}}";
    for (auto at = sql.find(placeholder); at != std::string::npos;
         at = sql.find(placeholder, at + value.size()))
        sql.replace(at, placeholder.size(), value);
    return sql;
}

Prepared::Prepared(const ODBCClient::ConnectionPtr& connection, std::string sql)
    : m_statement(NewStatement(connection)), m_sql(std::move(sql)) {
    // A null statement stops the test before it is dereferenced; m_ready then stays false and
    // guards later uses of the handle.
    m_ready = m_statement && ODBCClient::Succeeded(ODBCClient::Prepare(*m_statement, m_sql));
}

// Leaves the handle bound and its cursor open so that QueryNumber can fetch; Run and QueryNumber
// do the Reset. The caller supplies the indicators so that they outlive this function.
bool Prepared::Execute(const std::vector<std::string>& values, std::vector<SQLLEN>& indicators) {
    if (!m_ready)
        return false;
    indicators.assign(values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i)
        if (!ODBCClient::Succeeded(Bind(*m_statement, i, values[i], indicators[i])))
            return false;
    return Succeeded(ODBCClient::Execute(*m_statement));
}

bool Prepared::Run(const std::vector<std::string>& values) {
    std::vector<SQLLEN> indicators;
    const bool ok = Execute(values, indicators);
    if (!ok && m_ready)
        ODBCClient::LogBoundValues(*m_statement, values);
    if (m_ready)
        Reset(*m_statement);  // the values bound are gone once this returns
    return ok;
}

bool Prepared::QueryNumber(const std::vector<std::string>& values, uint64_t& number) {
    std::vector<SQLLEN> indicators;
    if (!Execute(values, indicators)) {
        if (m_ready) {
            ODBCClient::LogBoundValues(*m_statement, values);
            Reset(*m_statement);
        }
        return false;
    }
    SQLUBIGINT value = 0;
    // A NULL column is reported through the indicator alone, with value still 0, so it is tested
    // separately from the return code.
    SQLLEN indicator = SQL_NULL_DATA;
    const bool found = ODBCClient::Succeeded(SQLFetch(m_statement->Handle())) &&
                       ODBCClient::Succeeded(SQLGetData(m_statement->Handle(), 1, SQL_C_UBIGINT,
                                                        &value, 0, &indicator)) &&
                       indicator != SQL_NULL_DATA;
    Reset(*m_statement);
    // On failure number keeps what the caller had in it, unlike the text of QueryText, which is
    // cleared.
    if (found)
        number = value;
    return found;
}

}  // namespace sqlrun
