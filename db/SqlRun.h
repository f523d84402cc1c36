#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/ODBCClient.h"

// Running whole statements on a statement handle: the helpers every caller of the shared
// connection would otherwise write again. "No rows" counts as success.
namespace sqlrun {

// A new statement on the connection; null when the driver refuses one.
ODBCClient::StatementPtr NewStatement(const ODBCClient::ConnectionPtr& connection);

bool Exec(ODBCClient::Statement& statement, const std::string& sql);

// Runs a statement with its values bound as text parameters, in order. On failure the values
// are logged next to the text; callers never bind a pass phrase or password here.
bool ExecBound(ODBCClient::Statement& statement, const std::string& sql,
               const std::vector<std::string>& values);

// First column of the first row as text of at most maxChars characters; false when there is
// no row or the statement fails.
bool QueryText(ODBCClient::Statement& statement, const std::string& sql,
               const std::vector<std::string>& values, size_t maxChars, std::string& text);

// An SQL string literal: the text in single quotes, each single quote inside doubled.
std::string Literal(const std::string& text);

// Replaces every "{{name}}" of a statement template with the value.
std::string Fill(std::string sql, const std::string& name, const std::string& value);

// A statement prepared once (its text is logged then) and run again and again with new values:
// for the statements a pass runs for every row.
class Prepared {
public:
    // A statement that cannot be had or prepared fails every run.
    Prepared(const ODBCClient::ConnectionPtr& connection, std::string sql);

    // Runs with the values bound as text parameters, in order. On failure the values are logged
    // next to the text; callers never bind a pass phrase or password here.
    bool Run(const std::vector<std::string>& values);
    // First column of the first row as an unsigned 64-bit number; false when there is no row,
    // the value is NULL or the statement fails.
    bool QueryNumber(const std::vector<std::string>& values, uint64_t& number);

private:
    bool Execute(const std::vector<std::string>& values, std::vector<SQLLEN>& indicators);

    ODBCClient::StatementPtr m_statement;
    std::string m_sql;
    bool m_ready = false;
};

}  // namespace sqlrun
