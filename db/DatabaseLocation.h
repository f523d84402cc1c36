#pragma once

#include <string>

#include "db/SqlDialect.h"

// Where a database lives: an SQLite file on this machine, or a database on a PostgreSQL server
// that several machines share. The password is held only in memory; it never appears in what
// Describe gives or in a log line.
struct DatabaseLocation {
    SqlDialect::Engine engine = SqlDialect::Engine::kSQLite;
    std::string file;  // SQLite; empty for the default file
    // PostgreSQL: host name, address or the folder of the server's Unix socket.
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    std::string password;

    bool IsServer() const { return engine != SqlDialect::Engine::kSQLite; }
    const SqlDialect& Dialect() const { return SqlDialect::For(engine); }

    // The ODBC connection string of a server location, the password in it; empty when a value
    // other than the password holds ";", "{", "}" or "=" (or the port is no number).
    std::string ServerConnectionString() const;
    // "PostgreSQL database <name> on <host>:<port> as <user>": for log lines and messages.
    std::string Describe() const;
    // The same server, port and database: the same index.
    bool SameDatabase(const DatabaseLocation& other) const;

    // A PostgreSQL server from "host=...;port=...;database=...;user=...;password=..." (the
    // form scripts/pg-test-server prints; the keys in any order, unknown ones left aside).
    static DatabaseLocation FromServerText(const std::string& text);
    // "sqlite" or "postgresql" (any case); false for any other text.
    static bool ParseEngine(const std::string& text, SqlDialect::Engine& engine);
    static const char* EngineName(SqlDialect::Engine engine);
};
