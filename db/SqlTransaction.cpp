/*
 * Sends the statements that open, commit or undo a transaction or savepoint, with an empty
 * savepoint name selecting the plain transaction. An object that opens moves to kOpen, and Commit
 * or Rollback moves it to kDone once. The connection's OpenTransactions count follows these moves,
 * and later savepoints read it to decide whether they must begin a transaction first.
 */
#include "db/SqlTransaction.h"

#include "db/SqlRun.h"

namespace {

// SQLite begins a transaction for a savepoint made outside one; PostgreSQL refuses it.
bool NeedsOwnTransaction(const ODBCClient::Statement& statement) {
    const auto& connection = statement.GetConnection();
    return connection && !connection->Dialect().IsSQLite() && connection->OpenTransactions() == 0;
}

}  // namespace

SqlTransaction::SqlTransaction(ODBCClient::Statement& statement, std::string savepoint)
    : m_statement(&statement), m_savepoint(std::move(savepoint)) {
    // On PostgreSQL with a count of 0 this sends BEGIN and then SAVEPOINT; with a count of 1 it
    // sends SAVEPOINT alone.
    if (!m_savepoint.empty() && NeedsOwnTransaction(statement)) {
        if (!sqlrun::Exec(*m_statement, "BEGIN TRANSACTION;"))
            return;
        m_began = true;
    }
    const std::string sql =
        m_savepoint.empty() ? "BEGIN TRANSACTION;" : "SAVEPOINT " + m_savepoint + ";";
    m_state = sqlrun::Exec(*m_statement, sql) ? State::kOpen : State::kNotStarted;
    // Rises by one even when both BEGIN and SAVEPOINT were sent, matching the single decrement in
    // Ended().
    if (m_state == State::kOpen && m_statement->GetConnection())
        ++m_statement->GetConnection()->OpenTransactions();
    // The savepoint failed after its BEGIN: the transaction must not stay open, since no object
    // would end it.
    if (m_state != State::kOpen && m_began) {
        sqlrun::Exec(*m_statement, "ROLLBACK TRANSACTION;");
        m_began = false;
    }
}

void SqlTransaction::Ended() {
    if (m_statement->GetConnection())
        --m_statement->GetConnection()->OpenTransactions();
}

SqlTransaction SqlTransaction::Savepoint(ODBCClient::Statement& statement, std::string name) {
    return SqlTransaction(statement, std::move(name));
}

SqlTransaction SqlTransaction::Begin(ODBCClient::Statement& statement) {
    return SqlTransaction(statement, std::string());
}

SqlTransaction::SqlTransaction(SqlTransaction&& other) noexcept
    : m_statement(other.m_statement),
      m_savepoint(std::move(other.m_savepoint)),
      m_state(other.m_state),
      m_began(other.m_began) {
    // The source's destructor must not roll back what now belongs to the new object. The count is
    // untouched, as the same transaction stays open.
    other.m_state = State::kDone;
    other.m_began = false;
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
    // The release only folds the savepoint into the transaction begun for it. If this COMMIT
    // fails, the state stays kOpen and Rollback() ends the whole transaction, without naming the
    // released savepoint.
    if (m_began && !sqlrun::Exec(*m_statement, "COMMIT TRANSACTION;"))
        return false;
    m_state = State::kDone;
    Ended();
    return true;
}

void SqlTransaction::Rollback() {
    if (m_state != State::kOpen)
        return;
    // Set before the statements run, so a second call or the destructor does nothing even if they
    // fail.
    m_state = State::kDone;
    Ended();
    if (m_savepoint.empty() || m_began) {
        sqlrun::Exec(*m_statement, "ROLLBACK TRANSACTION;");
        return;
    }
    sqlrun::Exec(*m_statement, "ROLLBACK TO SAVEPOINT " + m_savepoint + ";");
    // Rolling back to a savepoint leaves it open; releasing it ends the transaction it began.
    sqlrun::Exec(*m_statement, "RELEASE SAVEPOINT " + m_savepoint + ";");
}
