/*
 * Fills in the default path on each call, so a save without a path ignores the loaded one.
 */
#include "XMLAppConfig.h"

#include "core/AppFolders.h"

std::string XMLAppConfig::DefaultPath() {
    return GetUserFolder() + "/" + kFileName;
}

void XMLAppConfig::Load(const std::string& path) {
    XMLSettings::Load(path.empty() ? DefaultPath() : path);
}

void XMLAppConfig::Save(const std::string& path) {
    XMLSettings::Save(path.empty() ? DefaultPath() : path);
}
