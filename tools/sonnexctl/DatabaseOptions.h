#pragma once

#include <string>
#include <vector>

#include "db/DatabaseLocation.h"

// A PostgreSQL index given on the command line (--db-server, --db-port, --db-name, --db-user,
// --db-password-file), over the program's database setting.
struct DatabaseOptions {
    std::string server;
    std::string port;
    std::string name;
    std::string user;
    std::string passwordFile;  // its first line; keeps the password out of the process list

    bool Given() const {
        return !server.empty() || !port.empty() || !name.empty() || !user.empty() ||
               !passwordFile.empty();
    }
};

// Takes args[i] (and its value) when it is one of the options above.
bool TakeDatabaseOption(const std::vector<std::string>& args, size_t& i, DatabaseOptions& o);

// The options over the location; a SQLite location becomes a PostgreSQL one named "sonnex".
// False with the message when the password file cannot be read.
bool ApplyDatabaseOptions(const DatabaseOptions& o, DatabaseLocation& location,
                          std::string& message);
