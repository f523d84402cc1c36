/*
 * Finds template files by kind and name and reads the recipient lists of a loaded one.
 * ListTemplates cuts the kind's suffix off each file name and TemplatePath puts it back, both
 * through Suffix, so the two must stay in step.
 */
#include "email/EmailTemplate.h"

#include <dirent.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/AppFolders.h"

namespace {

const char* Suffix(EmailTemplate::Kind kind) {
    return kind == EmailTemplate::Kind::kSingle ? ".Single.xml" : ".Multi.xml";
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The length test comes first because the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::string> EmailTemplate::Recipients(const std::string& child) const {
    try {
        // A list that cannot be read counts as empty, so a template may leave out any kind of
        // recipient.
        return GetList("EmailTemplate.Recipients", child);
    } catch (const std::exception&) {
        return {};
    }
}

std::string EmailTemplate::Folder() {
    return GetDataFolder() + "/templates";
}

std::vector<std::string> EmailTemplate::ListTemplates(Kind kind) {
    std::vector<std::string> names;
    const std::string folder = Folder();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    // A folder that cannot be opened gives an empty list, not an error.
    if (!dir)
        return names;
    const std::string suffix = Suffix(kind);
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // "Sales.Single.xml" is listed as "Sales"; a file called just ".Single.xml" has no name
        // left and is skipped.
        if (!EndsWith(name, suffix) || name.size() == suffix.size())
            continue;
        std::error_code error;
        if (std::filesystem::is_directory(folder + "/" + name, error))
            continue;
        names.push_back(name.substr(0, name.size() - suffix.size()));
    }
    return names;
}

std::string EmailTemplate::TemplatePath(Kind kind, const std::string& name) {
    if (name.empty())
        return {};
    return NormalisePath(Folder() + "/" + name + Suffix(kind));
}
