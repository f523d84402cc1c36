/*
 * Turns an optional filter file and the program's global settings into an open call index with a
 * filter over its connection. The steps run in a fixed order: filter file, settings, database,
 * filter. The first one to fail ends the call and leaves its reason in the message.
 */
#include "tools/sonnexctl/IndexSelection.h"

#include <filesystem>

#include "core/AppFolders.h"
#include "index/ZelFilterConfig.h"
#include "settings/XMLGlobal.h"
#include "tools/common/GlobalSettings.h"
#include "tools/common/ToolLog.h"

bool IndexSelection::Open(const std::string& filterFile, const ToolLog& log, std::string& message) {
    ZelFilterConfig config;
    if (!filterFile.empty() && !config.Load(filterFile)) {
        message = filterFile + ": the filter cannot be read (" + log.LastError() + ")";
        return false;
    }
    name = config.name;
    // The index the program's database setting names: the data root's file, or a shared one.
    XMLGlobal global;
    if (!LoadProgramGlobalSettings(global, message))
        return false;
    const DatabaseLocation location = global.ReadDatabaseLocation();
    const std::string database = location.IsServer() ? location.Describe() : GetCallsDatabasePath();
    // SQLite by default creates a missing file, which would then look like an index without calls.
    // A server has no file to look for.
    if (!location.IsServer() && !std::filesystem::exists(database)) {
        message = database + ": no index yet; run 'sonnexctl index' first";
        return false;
    }
    try {
        if (location.IsServer())
            db.Open(location);
        else
            db.Open(database);
    } catch (const std::exception& error) {
        message = database + ": " + error.what();
        return false;
    }
    try {
        // Built last because it needs the open connection. Without a filter file it gets the
        // config as constructed.
        filter = std::make_unique<ZelSQLFilter>(config, db.GetConnection());
    } catch (const std::exception& error) {
        message = filterFile + ": " + error.what();
        return false;
    }
    return true;
}
