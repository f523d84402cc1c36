/*
 * Loads and saves score form templates as settings files and names the places where they are kept.
 * XMLSettings handles the file and ReadForm and WriteForm translate between its tree and the form,
 * while the functions here turn exceptions into a false result.
 */
#include "scoring/ZelScoreFormFile.h"

#include <filesystem>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "scoring/ZelScoreFormXml.h"
#include "settings/XMLSettings.h"

namespace zelscore {

std::string GetScoreFormsFolder() {
    return GetDataFolder() + "/Score Forms";
}

std::string GetPredefinedQuestionsPath() {
    return GetDataFolder() + "/Predefined Questions.Form";
}

std::string FormTitleFromPath(const std::string& path) {
    // Only the last extension goes: "Sales.v2.Form" gives "Sales.v2".
    return std::filesystem::path(path).stem().string();
}

bool LoadScoreForm(const std::string& path, ZelScoreForm& form, TitleFrom title) {
    // A missing or unreadable file loads as an empty tree, which then lacks "Questions".
    XMLSettings file;
    file.Load(path);
    // ReadForm may throw after setting some fields, so it works on a local form that is moved out
    // only when complete.
    ZelScoreForm loaded;
    try {
        ReadForm(file.GetTree(), loaded);
    } catch (const std::exception& error) {
        MainLog()->Log("NotationForm - *** ERROR *** Can't read score form '%s'. Error: %s\n",
                       path.c_str(), error.what());
        return false;
    }
    if (title == TitleFrom::File)
        loaded.SetTitle(FormTitleFromPath(path));
    form = std::move(loaded);
    return true;
}

bool SaveScoreForm(const std::string& path, const ZelScoreForm& form) {
    try {
        XMLSettings file;
        // Starts from an empty tree without loading the path, so other elements of an existing
        // file are not carried over.
        WriteForm(file.GetTree(), form);
        file.Save(path);  // logs its own failure
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zelscore
