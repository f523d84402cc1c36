#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/QmException.h"

// The secrets of one installation, kept in "install.xml" in the configuration folder, readable
// by its owner only: the key texts that protect pass phrases in "global.xml" and the users file
// (registry GUID form, 38 characters), and the initial passwords of the two default accounts.
// Every installation that shares those files must share this one.
class InstallSettings {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    static constexpr const char* kFileName = "install.xml";

    static std::string DefaultPath();

    // Reads the file, or creates it with fresh random values when there is none. A file that
    // cannot be read or lacks a value throws Exception and is left as it is: replacing it would
    // make every value protected under the old keys unreadable.
    static InstallSettings LoadOrCreate(const std::string& path);
    // Reads an existing file; throws Exception.
    static InstallSettings Read(const std::string& path);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of either case.
    static bool IsGuidText(std::string_view text);
    // A new random GUID text in upper case.
    static std::string NewGuidText();
    static std::string NewPassword();

    // True when LoadOrCreate made the file just now.
    bool WasCreated() const { return m_created; }
    const std::string& SettingsKeyText() const { return m_settingsKey; }
    const std::string& SecurityKeyText() const { return m_securityKey; }
    const std::string& InitialAdministratorPassword() const { return m_administratorPassword; }
    const std::string& InitialOperatorPassword() const { return m_operatorPassword; }

private:
    // False when another start made the file first.
    static bool Create(const std::string& path);

    bool m_created = false;
    std::string m_settingsKey;
    std::string m_securityKey;
    std::string m_administratorPassword;
    std::string m_operatorPassword;
};
