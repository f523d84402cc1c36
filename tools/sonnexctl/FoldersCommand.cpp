/*
 * Lists, adds or removes entries of the folder list in the global settings. The verb and argument
 * count are checked before the settings are loaded. Changes are gathered in a local copy, which is
 * stored and saved once after the last argument, then read back through a second XMLGlobal and
 * compared.
 */
#include "FoldersCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/AppFolders.h"
#include "settings/XMLGlobal.h"
#include "tools/common/GlobalSettings.h"
#include "tools/common/ToolLog.h"

int RunFoldersCommand(const std::vector<std::string>& args) {
    // Without a verb the command lists the folders.
    const std::string verb = args.size() > 1 ? args[1] : "list";
    if (verb != "list" && verb != "add" && verb != "remove") {
        std::fprintf(stderr, "sonnexctl: unknown folders command '%s'\nTry 'sonnexctl --help'.\n",
                     verb.c_str());
        return 2;
    }
    if (verb != "list" && args.size() < 3) {
        std::fprintf(stderr, "sonnexctl: 'folders %s' needs at least one folder\n", verb.c_str());
        return 2;
    }
    ToolLog log;
    XMLGlobal global;
    std::string problem;
    if (!LoadProgramGlobalSettings(global, problem)) {
        std::fprintf(stderr, "sonnexctl: %s\n", problem.c_str());
        return 1;
    }
    std::vector<std::string> folders = global.GetList("Cache.Folders", "Folder");
    if (verb == "list") {
        for (const std::string& folder : folders)
            std::printf("%s\n", folder.c_str());
        return 0;
    }
    for (size_t i = 2; i < args.size(); ++i) {
        // Normalised before the search, so different spellings of one path can match the same
        // entry.
        const std::string folder = NormalisePath(args[i]);
        const auto found = std::find(folders.begin(), folders.end(), folder);
        if (verb == "add") {
            if (!std::filesystem::is_directory(folder)) {
                std::fprintf(stderr, "sonnexctl: %s: not a folder\n", folder.c_str());
                // Leaves before anything is stored: "add /a /missing" does not keep /a either.
                return 1;
            }
            // A folder already in the list is not added again, and the command still succeeds.
            if (found == folders.end())
                folders.push_back(folder);
        } else if (found != folders.end()) {
            // Removal does not ask whether the folder exists on disk, so entries of deleted
            // folders can be taken out; a folder not in the list is passed over.
            folders.erase(found);
        }
    }
    global.PutList("Cache.Folders", "Folder", folders);
    global.Save();
    // Saving logs its own failure; read back to be sure it landed.
    XMLGlobal check;
    check.LoadGlobal();
    // Compares contents and order, so the entries must come back exactly as they were stored.
    if (check.GetList("Cache.Folders", "Folder") != folders) {
        std::fprintf(stderr, "sonnexctl: the settings cannot be saved (%s)\n",
                     log.LastError().c_str());
        return 1;
    }
    return 0;
}
