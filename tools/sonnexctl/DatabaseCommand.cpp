/*
 * Shows or changes which database the program's settings name. The arguments are parsed first,
 * then the saved location is loaded, changed in memory, checked as a whole and saved, and finally
 * read back to prove that it was stored. Without any option the saved location is only printed.
 * The exit code is 2 for wrong usage, 1 for a failure and 0 otherwise.
 */
#include "DatabaseCommand.h"

#include <cstdio>

#include "settings/XMLGlobal.h"
#include "tools/common/GlobalSettings.h"
#include "tools/common/ToolLog.h"
#include "tools/sonnexctl/DatabaseOptions.h"

namespace {

// Returns the exit code so that callers can print and leave in one statement.
int Usage(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
    return 2;
}

void Show(const DatabaseLocation& location) {
    std::printf("engine: %s\n", DatabaseLocation::EngineName(location.engine));
    if (!location.IsServer())
        return;
    std::printf("server: %s\n", location.host.c_str());
    std::printf("port: %s\n", location.port.empty() ? "(default)" : location.port.c_str());
    std::printf("name: %s\n", location.database.c_str());
    std::printf("user: %s\n", location.user.c_str());
    std::printf("password: %s\n", location.password.empty() ? "(none)" : "(set)");
}

}  // namespace

int RunDatabaseCommand(const std::vector<std::string>& args) {
    DatabaseOptions options;
    std::string engineText;
    // args[0] is skipped. An "--engine" without a value falls through to TakeDatabaseOption, which
    // refuses it, so it ends as an unexpected argument.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--engine" && i + 1 < args.size())
            engineText = args[++i];
        else if (!TakeDatabaseOption(args, i, options))
            return Usage("unexpected argument '" + args[i] + "'");
    }
    // This default only matters once engineText is set; without "--engine" the saved engine stays
    // in charge.
    SqlDialect::Engine engine = SqlDialect::Engine::kSQLite;
    if (!engineText.empty() && !DatabaseLocation::ParseEngine(engineText, engine))
        return Usage("--engine takes sqlite or postgresql");
    if (engine == SqlDialect::Engine::kSQLite && !engineText.empty() && options.Given())
        return Usage("the --db options name a PostgreSQL server, not an SQLite index");

    // Made before the settings are loaded, so that the reason of a failed save can be fetched from
    // it at the end.
    ToolLog log;
    XMLGlobal global;
    std::string message;
    if (!LoadProgramGlobalSettings(global, message)) {
        std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
        return 1;
    }
    DatabaseLocation location = global.ReadDatabaseLocation();
    if (engineText.empty() && !options.Given()) {
        Show(location);
        return 0;
    }
    // Changing the engine drops the old location entirely, while naming the engine already in use
    // keeps it. With a saved server, "--engine postgresql --db-port 5433" changes just the port.
    if (!engineText.empty() && engine != location.engine) {
        location = {};
        location.engine = engine;
        if (location.IsServer())
            location.database = "sonnex";
    }
    if (!ApplyDatabaseOptions(options, location, message)) {
        std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
        return 1;
    }
    // Checked after merging, so a host or user saved earlier counts and need not be given again.
    if (location.IsServer() && (location.host.empty() || location.user.empty()))
        return Usage("a PostgreSQL index needs --db-server and --db-user");
    if (location.IsServer() && location.ServerConnectionString().empty())
        return Usage(
            "a server, port, database or user name holds one of ; { } = "
            "(or the port is no number)");
    try {
        global.PutDatabaseLocation(location);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sonnexctl: the setting cannot be kept: %s\n", error.what());
        return 1;
    }
    global.Save();
    // Saving logs its own failure; read back to be sure it landed.
    XMLGlobal check;
    if (!LoadProgramGlobalSettings(check, message)) {
        std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
        return 1;
    }
    const DatabaseLocation saved = check.ReadDatabaseLocation();
    // User and password are compared in addition to SameDatabase, so that a changed login that was
    // not stored is noticed too.
    if (!saved.SameDatabase(location) || saved.user != location.user ||
        saved.password != location.password) {
        std::fprintf(stderr, "sonnexctl: the settings cannot be saved (%s)\n",
                     log.LastError().c_str());
        return 1;
    }
    Show(saved);
    return 0;
}
