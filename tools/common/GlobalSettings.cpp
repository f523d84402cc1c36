/*
 * Hands the installation's key text to the XMLGlobal before loading the global settings into it.
 * Exceptions from the installation settings become a message and false, and LoadGlobal is then not
 * called.
 */
#include "tools/common/GlobalSettings.h"

#include <exception>

#include "settings/InstallSettings.h"
#include "settings/XMLGlobal.h"

bool LoadProgramGlobalSettings(XMLGlobal& global, std::string& message) {
    try {
        const InstallSettings installation =
            InstallSettings::LoadOrCreate(InstallSettings::DefaultPath());
        global.SetSettingsKeyText(installation.SettingsKeyText());
    } catch (const std::exception& error) {
        message = std::string("the installation settings cannot be used: ") + error.what();
        return false;
    }
    global.LoadGlobal();
    return true;
}
