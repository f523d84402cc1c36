/*
 * Collects the database options from a command line and later lays them over a saved location. The
 * two steps are separate so that a caller can reject bad arguments before it loads any settings.
 * An empty option means not given and leaves the saved value alone.
 */
#include "tools/sonnexctl/DatabaseOptions.h"

#include <cstdio>

// On success i stands on the value, ready for the caller's loop to step past it. On false neither
// i nor the options have changed.
bool TakeDatabaseOption(const std::vector<std::string>& args, size_t& i, DatabaseOptions& o) {
    if (i + 1 >= args.size())
        return false;
    const std::string& a = args[i];
    std::string* value = a == "--db-server"          ? &o.server
                         : a == "--db-port"          ? &o.port
                         : a == "--db-name"          ? &o.name
                         : a == "--db-user"          ? &o.user
                         : a == "--db-password-file" ? &o.passwordFile
                                                     : nullptr;
    if (!value)
        return false;
    *value = args[++i];
    return true;
}

bool ApplyDatabaseOptions(const DatabaseOptions& o, DatabaseLocation& location,
                          std::string& message) {
    if (!o.Given())
        return true;
    // Server options on a location without a server imply PostgreSQL, starting from a blank
    // location named "sonnex".
    if (!location.IsServer()) {
        location = {};
        location.engine = SqlDialect::Engine::kPostgreSQL;
        location.database = "sonnex";
    }
    if (!o.server.empty())
        location.host = o.server;
    if (!o.port.empty())
        location.port = o.port;
    if (!o.name.empty())
        location.database = o.name;
    if (!o.user.empty())
        location.user = o.user;
    if (!o.passwordFile.empty()) {
        // Only the first line counts, and an empty file gives an empty password. On failure the
        // location may already be partly changed, so the caller must discard it.
        std::FILE* file = std::fopen(o.passwordFile.c_str(), "r");
        if (!file) {
            message = o.passwordFile + ": the password file cannot be read";
            return false;
        }
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        location.password = read ? line : "";
        // Strips line ends only: "pw \r\n" becomes "pw " with its space.
        while (!location.password.empty() &&
               (location.password.back() == '\n' || location.password.back() == '\r'))
            location.password.pop_back();
    }
    return true;
}
