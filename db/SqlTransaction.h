#pragma once

#include <string>

#include "db/ODBCClient.h"

// A savepoint or a transaction on the shared connection that is undone unless committed: the
// destructor rolls back (and, for a savepoint, releases it, which ends an outer transaction the
// savepoint began). Check Started() before relying on it.
class SqlTransaction {
public:
    // "SAVEPOINT <name>;", released by Commit() with "RELEASE SAVEPOINT <name>;".
    static SqlTransaction Savepoint(ODBCClient::Statement& statement, std::string name);
    // "BEGIN TRANSACTION;", ended by Commit() with "COMMIT TRANSACTION;".
    static SqlTransaction Begin(ODBCClient::Statement& statement);

    SqlTransaction(SqlTransaction&& other) noexcept;
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    SqlTransaction& operator=(SqlTransaction&&) = delete;
    ~SqlTransaction();

    bool Started() const { return m_state == State::kOpen; }
    // Makes the changes current. When that fails it stays open, to be rolled back.
    bool Commit();
    // Undoes the changes now; the destructor then has nothing left to do.
    void Rollback();

private:
    enum class State { kNotStarted, kOpen, kDone };
    SqlTransaction(ODBCClient::Statement& statement, std::string savepoint);

    void Ended();

    ODBCClient::Statement* m_statement;
    std::string m_savepoint;  // empty for a transaction
    State m_state = State::kNotStarted;
    // A savepoint outside any transaction, on an engine where a savepoint needs one: it began
    // the transaction, which ends with it.
    bool m_began = false;
};
