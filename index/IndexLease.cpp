/*
 * Ties a server-side advisory lock to one database session, so the lease lasts only as long as
 * that connection. TryTake first proves a held lease with a tiny query, then connects if needed
 * and asks for the lock without waiting; Release disconnects the session.
 */
#include "index/IndexLease.h"

#include "core/QmLogger.h"
#include "db/SqlRun.h"

IndexLease::~IndexLease() {
    Release();
}

void IndexLease::Release() {
    // Ending the session frees its lock.
    m_held = false;
    if (m_connection)
        m_connection->Disconnect();
    m_connection.reset();
}

bool IndexLease::TryTake(const DatabaseLocation& location) {
    if (m_held) {
        // The lock lives as long as its connection: a lost connection has lost it too.
        auto statement = sqlrun::NewStatement(m_connection);
        std::string one;
        if (statement && sqlrun::QueryText(*statement, "SELECT 1", {}, 8, one) && one == "1")
            return true;
        MainLog()->Log("ZelDBCache - ### WARNING ### The index lease's connection was lost.\n");
        // Clears the dead connection so that the code below reconnects and tries for the lock
        // again within this same call.
        Release();
    }
    // A connection kept from a try that another holder won is reused here.
    if (!m_connection) {
        const std::string connectionString = location.ServerConnectionString();
        std::string completed;
        if (!connectionString.empty())
            m_connection = ODBCClient::DriverConnect(connectionString, completed);
        if (!m_connection) {
            MainLog()->Log("ZelDBCache - *** ERROR *** Cannot connect for the index lease.\n");
            return false;
        }
        m_connection->SetDialect(location.Dialect());
    }
    auto statement = sqlrun::NewStatement(m_connection);
    std::string taken;
    if (!statement ||
        !sqlrun::QueryText(*statement,
                           "SELECT pg_try_advisory_lock(" + std::to_string(kLockKey) + ")", {}, 8,
                           taken)) {
        Release();
        return false;
    }
    // Any other text, such as "f", means not taken; the connection stays open for the next try.
    m_held = taken == "1" || taken == "t" || taken == "true";
    return m_held;
}
