/*
 * Gives tests a database on either engine: a file for SQLite, or a newly created database on the
 * PostgreSQL server named by the environment. Available and NewDatabase both go through
 * ServerLocation, so a test is skipped on the same condition that would make NewDatabase throw for
 * want of a server. LargestParameterNumberSent works on a connection the test already holds.
 */
#include "tests/support/TestDatabases.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "db/ODBCClient.h"
#include "db/SqlRun.h"

namespace test_databases {

namespace {

constexpr const char* kVariable = "SONNEX_TEST_PG";

}  // namespace

bool ServerLocation(DatabaseLocation& location) {
    const char* text = std::getenv(kVariable);
    if (!text || !*text)
        return false;
    location = DatabaseLocation::FromServerText(text);
    // A connection needs an existing database before it can create another; NewDatabase puts the
    // new name here afterwards.
    location.database = "postgres";
    // A text without host or user counts as no server, though location has been overwritten by
    // then.
    return !location.host.empty() && !location.user.empty();
}

bool Available(SqlDialect::Engine engine, std::string& reason) {
    if (engine == SqlDialect::Engine::kSQLite)
        return true;
    DatabaseLocation location;
    if (ServerLocation(location))
        return true;
    reason = std::string("no PostgreSQL test server (") + kVariable + " is not set)";
    return false;
}

DatabaseLocation NewDatabase(SqlDialect::Engine engine, const std::string& sqliteFile) {
    DatabaseLocation location;
    if (engine == SqlDialect::Engine::kSQLite) {
        location.file = sqliteFile;
        return location;
    }
    if (!ServerLocation(location))
        throw std::runtime_error("no PostgreSQL test server");
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The process id keeps programs running at once apart, the time covers a reused id, and the
    // counter separates calls within one microsecond.
    const std::string name =
        "snx_" + std::to_string(::getpid()) + "_" +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "_" +
        std::to_string(counter++);
    ODBCClient client;
    std::string completed;
    auto connection = ODBCClient::DriverConnect(location.ServerConnectionString(), completed);
    if (!connection)
        throw std::runtime_error("cannot connect to the PostgreSQL test server");
    connection->SetDialect(SqlDialect::PostgreSQL());
    auto statement = sqlrun::NewStatement(connection);
    if (!statement || !sqlrun::Exec(*statement, "CREATE DATABASE \"" + name + "\""))
        throw std::runtime_error("cannot make a test database on the PostgreSQL server");
    // The statement belongs to the connection, so it is released before the disconnect.
    statement.reset();
    connection->Disconnect();
    location.database = name;
    return location;
}

int LargestParameterNumberSent(const ODBCClient::ConnectionPtr& connection) {
    auto statement = sqlrun::NewStatement(connection);
    std::string count;
    std::string largest;
    // The statistics cover the whole server, hence the filter on the current database. A failed
    // query and a count of zero are treated alike, as no statistics.
    if (!statement ||
        !sqlrun::Exec(*statement, "CREATE EXTENSION IF NOT EXISTS pg_stat_statements") ||
        !sqlrun::QueryText(*statement,
                           "SELECT count(*) FROM pg_stat_statements WHERE dbid = (SELECT oid FROM "
                           "pg_database WHERE datname = current_database())",
                           {}, 32, count) ||
        count == "0")
        throw std::runtime_error(
            "the PostgreSQL test server keeps no statement statistics (start it with "
            "scripts/pg-test-server)");
    // A statement with $1, $2 and $12 yields 12. The cast to int matters, since as text "2" would
    // sort above "12"; coalesce gives 0 when no number is found, so stoi has digits to read.
    if (!sqlrun::QueryText(
            *statement,
            "SELECT coalesce(max(array_to_string(m, '')::int), 0) FROM pg_stat_statements s, "
            "regexp_matches(s.query, '\\$(\\d+)', 'g') AS m WHERE s.dbid = "
            "(SELECT oid FROM pg_database WHERE datname = current_database())",
            {}, 32, largest))
        throw std::runtime_error("cannot read the statement statistics of the test server");
    return std::stoi(largest);
}

std::string EngineName(SqlDialect::Engine engine) {
    return engine == SqlDialect::Engine::kPostgreSQL ? "PostgreSQL" : "SQLite";
}

}  // namespace test_databases
