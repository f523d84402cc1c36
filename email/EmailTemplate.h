#pragma once

#include <string>
#include <vector>

#include "settings/XMLSettings.h"

// An e-mail template: recipients, subject and body of the messages that carry calls. Files in
// the templates folder, "<name>.Single.xml" for one call and "<name>.Multi.xml" for several;
// they are written with a text editor, never by the program.
class EmailTemplate : public XMLSettings {
public:
    enum class Kind { kSingle, kMulti };

    std::vector<std::string> GetTo() const { return Recipients("To"); }
    std::vector<std::string> GetCc() const { return Recipients("Cc"); }
    std::vector<std::string> GetBcc() const { return Recipients("Cci"); }
    std::string GetSubject() const { return GetString("EmailTemplate.Subject"); }
    std::string GetBody() const { return GetString("EmailTemplate.Body"); }

    // The data folder's "templates".
    static std::string Folder();
    // Names of the templates of a kind, in the order the folder lists them.
    static std::vector<std::string> ListTemplates(Kind kind);
    // Empty for an empty name: no template.
    static std::string TemplatePath(Kind kind, const std::string& name);

private:
    std::vector<std::string> Recipients(const std::string& child) const;
};
