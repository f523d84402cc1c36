/*
 * Wraps a transaction or a savepoint in an object whose state decides what may still run. The
 * constructor sends the opening statement, and only success makes the state kOpen; Commit and
 * Rollback do nothing in any other state. An empty savepoint name selects the transaction form of
 * each statement. The statement is held by pointer, so it must outlive the object.
 */
#include "db/SqlTransaction.h"

#include "db/SqlRun.h"

SqlTransaction::SqlTransaction(ODBCClient::Statement& statement, std::string savepoint)
    : m_statement(&statement), m_savepoint(std::move(savepoint)) {
    const std::string sql =
        m_savepoint.empty() ? "BEGIN TRANSACTION;" : "SAVEPOINT " + m_savepoint + ";";
    m_state = sqlrun::Exec(*m_statement, sql) ? State::kOpen : State::kNotStarted;
}

SqlTransaction SqlTransaction::Savepoint(ODBCClient::Statement& statement, std::string name) {
    return SqlTransaction(statement, std::move(name));
}

SqlTransaction SqlTransaction::Begin(ODBCClient::Statement& statement) {
    return SqlTransaction(statement, std::string());
}

// The source is marked done, or its destructor would roll back what the new object now owns.
SqlTransaction::SqlTransaction(SqlTransaction&& other) noexcept
    : m_statement(other.m_statement),
      m_savepoint(std::move(other.m_savepoint)),
      m_state(other.m_state) {
    other.m_state = State::kDone;
}

SqlTransaction::~SqlTransaction() {
    Rollback();
}

bool SqlTransaction::Commit() {
    if (m_state != State::kOpen)
        return false;
    const std::string sql =
        m_savepoint.empty() ? "COMMIT TRANSACTION;" : "RELEASE SAVEPOINT " + m_savepoint + ";";
    if (!sqlrun::Exec(*m_statement, sql))
        return false;  // still open: rolled back by Rollback() or the destructor
    m_state = State::kDone;
    return true;
}

void SqlTransaction::Rollback() {
    if (m_state != State::kOpen)
        return;
    // Set before the statements run, so a rollback that fails is not tried again by the
    // destructor.
    m_state = State::kDone;
    if (m_savepoint.empty()) {
        sqlrun::Exec(*m_statement, "ROLLBACK TRANSACTION;");
        return;
    }
    sqlrun::Exec(*m_statement, "ROLLBACK TO SAVEPOINT " + m_savepoint + ";");
    // Rolling back to a savepoint leaves it open; releasing it ends the transaction it began.
    sqlrun::Exec(*m_statement, "RELEASE SAVEPOINT " + m_savepoint + ";");
}
