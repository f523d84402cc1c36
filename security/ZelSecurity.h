#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZelLoginThrottle.h"
#include "core/QmException.h"
#include "recording/ZelBuiltInFields.h"
#include "settings/XMLEncryptedSettings.h"

class InstallSettings;

// The program's own user accounts: users, rights and allowed folders kept in the encrypted
// "security.cfg", the login check, the last-login record and every rights question of the
// other subsystems. One per process; used on the user-interface thread only.
class ZelSecurity {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    struct UserInfo {
        std::string name;
        // An Argon2id hash; an older plain value until the file is next saved.
        std::string password;
        uint32_t rights = 0;
        // Keys of the built-in fields the user may see without "Full data access".
        std::vector<std::string> dataFields;
        // Normalised folder paths; used only without "Full folder access".
        std::vector<std::string> folders;
    };
    using UserPtr = std::shared_ptr<UserInfo>;

    // What the manager needs from the installation.
    struct Setup {
        std::string securityKeyText;
        std::string administratorPassword;
        std::string operatorPassword;
        std::string folder;  // holds "security.cfg" and the older "Config.xml"

        static Setup FromInstallation(const InstallSettings& installation);
    };

    static constexpr const char* kFileName = "security.cfg";
    static constexpr const char* kAdministrator = "Sonnex";
    static constexpr const char* kOperator = "operator";
    static constexpr uint32_t kOperatorRights = 0x61830;

    // Reads the operating-system user name, derives the file's key and loads the users.
    explicit ZelSecurity(const Setup& setup);

    // The process-wide manager. Configure names the installation; the manager is created on
    // the first Instance() after it. Without a configuration nobody can log in.
    static void Configure(const Setup& setup);
    static std::shared_ptr<ZelSecurity> Instance();
    static void Release();

    bool Login(const std::string& name, const std::string& password);
    void LogOff();

    UserPtr CurrentUser() const { return m_current; }
    std::string CurrentUserName() const { return m_current ? m_current->name : std::string(); }
    // The first user of that name, ignoring letter case.
    UserPtr FindUser(const std::string& name) const;
    const std::vector<UserPtr>& Users() const { return m_users; }

    // Copies the record into the user of its name, or adds it, then saves the file. False when
    // the file could not be saved (already logged).
    bool AddOrUpdateUser(const UserInfo& record);
    // The default administrator can't be deleted (a message says so); false for an unknown
    // name or when the file could not be saved.
    bool DeleteUser(const std::string& name);

    std::string LastLoginUserName() const;
    bool IsLoginRequired() const;

    bool HasRight(uint32_t mask) const;
    // May the logged-in user see the field of that key? Nobody logged in sees none.
    bool HasDataFieldAccess(const std::string& key) const;
    // The same answer for every field at once, for the views that leave hidden fields out.
    ZelFieldAccess FieldAccess() const;

    // Whether the logged-in user may make a change to calls (a recording or its row in the
    // index) that needs the right. Every write path asks, whatever window, key or menu led to
    // it: a refusal is logged to the main and security logs, naming the user and the change
    // ("change the comment of '...'"), and the person is told through the refusal handler.
    bool PermitChange(uint32_t mask, const std::string& change) const;
    // Shows what a refusal tells the person; without one it goes to the main log only.
    void SetRefusalHandler(std::function<void(const std::string&)> handler);
    // The text a refusal of a change needing the right shows.
    static std::string RefusalText(uint32_t mask);

    // Seconds a login under the name must still wait after failed attempts.
    int LoginDelaySeconds(const std::string& name) const;

    const std::string& OperatingSystemUserName() const { return m_osUserName; }

    // Messages for the person at the desktop; without a handler they go to the main log.
    void SetMessageHandler(std::function<void(const std::string&)> handler);

    // Letter case ignored, as user names compare.
    static bool SameName(const std::string& a, const std::string& b);

    ZelLoginThrottle& Throttle() { return m_throttle; }
    XMLEncryptedSettings& Settings() { return m_settings; }

private:
    ZelSecurity() = default;  // unconfigured: no file, no users

    void LoadUsers();
    void ReadUsers();
    void MigrateFolders();
    void AddDefaultUsers();
    // Writes every user into the tree and saves; throws what the save throws.
    void WriteUsers();
    void RecordLastLogin();
    void ShowMessage(const std::string& text);

    std::string m_osUserName;
    std::vector<UserPtr> m_users;
    UserPtr m_current;
    XMLEncryptedSettings m_settings;
    Setup m_setup;
    ZelLoginThrottle m_throttle;
    std::function<void(const std::string&)> m_message;
    std::function<void(const std::string&)> m_refusal;
};
