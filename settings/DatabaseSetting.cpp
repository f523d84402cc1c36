// Where the calls index lives, in the installation-wide settings: SQLite unless set otherwise.
#include "XMLGlobal.h"
#include "core/QmLogger.h"

// Returns a default location for an unknown engine, and reads the server fields only for a server
// engine.
DatabaseLocation XMLGlobal::ReadDatabaseLocation() const {
    DatabaseLocation location;
    const std::string engine = GetString(kDatabaseEngine, "SQLite");
    if (!DatabaseLocation::ParseEngine(engine, location.engine)) {
        MainLog()->Log("Settings - ### WARNING ### Unknown database engine '%s'; using SQLite.\n",
                       engine.c_str());
        return {};
    }
    if (!location.IsServer())
        return location;
    location.host = GetString(kDatabaseHost);
    location.port = GetString(kDatabasePort);
    location.database = GetString(kDatabaseName, "sonnex");
    location.user = GetString(kDatabaseUser);
    // A password that cannot be read is logged and keeps its default, so the caller still gets the
    // other fields.
    try {
        location.password = GetProtected(kDatabasePassword, ProtectionKey());
    } catch (const std::exception& error) {
        MainLog()->Log("Settings - Exception '%s' while accessing data for '%s'.\n", error.what(),
                       kDatabasePassword);
    }
    return location;
}

// Stores all fields whatever the engine. It does not call Save() itself.
void XMLGlobal::PutDatabaseLocation(const DatabaseLocation& location) {
    GetTree().put(kDatabaseEngine, DatabaseLocation::EngineName(location.engine));
    GetTree().put(kDatabaseHost, location.host);
    GetTree().put(kDatabasePort, location.port);
    GetTree().put(kDatabaseName, location.database);
    GetTree().put(kDatabaseUser, location.user);
    // Must use the same key as ReadDatabaseLocation, or the password could not be read back.
    PutProtected(kDatabasePassword, location.password, ProtectionKey());
}
