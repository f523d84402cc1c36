#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "db/SqlDialect.h"

// The thin layer over the ODBC 3 driver manager: handle ownership, statement logging and
// diagnostics. Every SQL text goes through the wide entry points as UTF-16.
class ODBCClient {
public:
    // The process-wide environment handle, set to ODBC 3 behaviour.
    class Environment {
    public:
        Environment();  // throws std::exception with a fixed text
        ~Environment();
        Environment(const Environment&) = delete;
        Environment& operator=(const Environment&) = delete;
        SQLHENV Handle() const { return m_handle; }

    private:
        SQLHENV m_handle = SQL_NULL_HENV;
    };

    class Connection {
    public:
        explicit Connection(std::shared_ptr<Environment> environment);  // throws
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        SQLHDBC Handle() const { return m_handle; }
        bool IsConnected() const { return m_connected; }
        void SetConnected(bool connected) { m_connected = connected; }
        // SQLDisconnect when connected; the handle stays allocated.
        void Disconnect();
        // The engine on the other side: statements are written for SQLite and given to it in
        // its dialect.
        const SqlDialect& Dialect() const { return *m_dialect; }
        void SetDialect(const SqlDialect& dialect) { m_dialect = &dialect; }
        // Transactions and savepoints open on the connection (SqlTransaction keeps the count).
        int& OpenTransactions() { return m_openTransactions; }

    private:
        SQLHDBC m_handle = SQL_NULL_HDBC;
        bool m_connected = false;
        const SqlDialect* m_dialect = &SqlDialect::SQLite();
        int m_openTransactions = 0;
        std::shared_ptr<Environment> m_environment;  // outlives every connection
    };

    class Statement {
    public:
        explicit Statement(std::shared_ptr<Connection> connection);  // throws
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        SQLHSTMT Handle() const { return m_handle; }
        const std::shared_ptr<Connection>& GetConnection() const { return m_connection; }

    private:
        SQLHSTMT m_handle = SQL_NULL_HSTMT;
        std::shared_ptr<Connection> m_connection;
    };

    using ConnectionPtr = std::shared_ptr<Connection>;
    using StatementPtr = std::shared_ptr<Statement>;

    // Makes sure the shared environment exists; failures are logged and leave it absent.
    ODBCClient();

    static std::shared_ptr<Environment> GetEnvironment();

    // Connects without ever prompting (there is no dialog to show on this platform). Returns
    // an empty reference on failure; completed receives the driver's completed string. A
    // password in either string is never logged (HidePassword).
    static ConnectionPtr DriverConnect(const std::string& connectionString, std::string& completed);

    // Throws std::exception "ODBC allocate statement failed".
    static StatementPtr AllocStatement(const ConnectionPtr& connection);

    static SQLRETURN ExecDirect(const std::string& sql, Statement& statement);
    static SQLRETURN Prepare(Statement& statement, const std::string& sql);
    static SQLRETURN Execute(Statement& statement);

    // Logs the values bound to a statement that failed, next to its logged text. Never pass a
    // pass phrase or password here.
    static void LogBoundValues(Statement& statement, const std::vector<std::string>& values);

    // Logs every diagnostic record of the handle, in order, one line each.
    static void LogDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

    // Column 1 of the current row as text of at most maxChars characters; empty on error or
    // NULL (the result is then false).
    static bool GetText(Statement& statement, size_t maxChars, std::string& text);

    // Binds a UTF-8 text as an input parameter. The value and indicator must live until the
    // statement has run.
    static SQLRETURN BindTextParameter(Statement& statement, SQLUSMALLINT number,
                                       const std::string& value, SQLLEN& indicator);

    // The connection string with the value of its PWD attribute replaced by "***".
    static std::string HidePassword(const std::string& connectionString);

    static bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }
};
