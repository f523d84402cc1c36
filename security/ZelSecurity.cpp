/*
 * Keeps the program's user accounts in memory, loads and saves them through an encrypted settings
 * tree, and answers logins and rights questions from them. The constructor sets the key before it
 * loads the users, since the file is unreadable without it. Login points m_current at an entry of
 * m_users, and the rights checks read that shared record, so an edit to the user counts at once.
 * Changes to accounts go through WriteUsers, which rebuilds the stored list from m_users and
 * hashes plain passwords on the way. Lookups and the login throttle both work on case-folded
 * names.
 */
#include "ZelSecurity.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <boost/property_tree/exceptions.hpp>
#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <cwctype>

#include "ZelPasswordHash.h"
#include "ZelRights.h"
#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/StringTable.h"
#include "crypto/CQmAESCipher.h"
#include "settings/InstallSettings.h"

namespace {

using Tree = XMLSettings::Tree;

constexpr size_t kLongestOsUserName = 256;
constexpr int kCannotDeleteDefaultUser = 362;

// To the main log and the audit log alike.
__attribute__((format(printf, 1, 2))) void LogBoth(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = nullptr;
    // The text is built once because a va_list can be walked only once and two logs need it. On a
    // negative length the pointer holds nothing usable, so nothing is logged or freed.
    const int length = vasprintf(&text, format, args);
    va_end(args);
    if (length < 0)
        return;
    // Passed as an argument to "%s", so that a percent sign in a user name or error text is not
    // taken as a format.
    MainLog()->Log("%s", text);
    LogSecurity("%s", text);
    std::free(text);
}

// Falls back to the numeric user id when the lookup fails or finds no entry. The entry's strings
// lie in the local buffer, so the name is copied out before the function returns.
std::string ReadOsUserName() {
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    std::string name = std::to_string(getuid());
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result)
        name = result->pw_name;
    if (name.size() > kLongestOsUserName)
        name.resize(kLongestOsUserName);
    return name;
}

// Lower case through the character type of the locale (UTF-8 in the program); bytes that do
// not decode are kept as they are.
std::string FoldCase(const std::string& text) {
    std::string folded;
    std::mbstate_t in{};
    std::mbstate_t out{};
    const char* next = text.data();
    size_t left = text.size();
    while (left > 0) {
        wchar_t wide = 0;
        size_t used = std::mbrtowc(&wide, next, left, &in);
        // -1 marks an invalid sequence, -2 one cut short by the end of the text. A single byte is
        // copied unchanged and the conversion state cleared, since a leftover state would spoil
        // the decoding of the next character.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
            folded += *next;
            ++next;
            --left;
            in = {};
            continue;
        }
        // 0 means a null character was decoded; without counting its byte the loop would never
        // move on.
        if (used == 0)
            used = 1;
        char bytes[MB_LEN_MAX];
        const size_t made = std::wcrtomb(bytes, static_cast<wchar_t>(std::towlower(wide)), &out);
        // When the locale can't encode the lower-case character, the original bytes are kept.
        if (made == static_cast<size_t>(-1))
            folded.append(next, used);
        else
            folded.append(bytes, made);
        next += used;
        left -= used;
    }
    return folded;
}

// Date and time in the locale's own format; empty when the value can't be turned into a local
// time.
std::string LocalTimeText(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[128] = "";
    if (localtime_r(&time, &local))
        std::strftime(text, sizeof text, "%x %X", &local);
    return text;
}

// Handed out by reference, so that Instance() fills and Release() empties the same pointer.
std::shared_ptr<ZelSecurity>& InstanceSlot() {
    static std::shared_ptr<ZelSecurity> slot;
    return slot;
}

// Kept apart from the instance: after Release() the next Instance() builds a new manager from the
// same setup.
std::unique_ptr<ZelSecurity::Setup>& ConfiguredSetup() {
    static std::unique_ptr<ZelSecurity::Setup> setup;
    return setup;
}

}  // namespace

ZelSecurity::Setup ZelSecurity::Setup::FromInstallation(const InstallSettings& installation) {
    // The values are matched to Setup's members by position. All four members are strings, so a
    // swapped pair would still compile.
    return {installation.SecurityKeyText(), installation.InitialAdministratorPassword(),
            installation.InitialOperatorPassword(), GetDataFolder()};
}

ZelSecurity::ZelSecurity(const Setup& setup) : m_setup(setup) {
    m_osUserName = ReadOsUserName();
    LogSecurity("ZelSecurity - Current Windows user is '%s'.\n", m_osUserName.c_str());
    m_settings.SetKey(CQmAESCipher().KeyString(m_setup.securityKeyText));
    LoadUsers();
}

// A manager that already exists keeps the setup it copied; a new one counts from the first
// Instance() after Release().
void ZelSecurity::Configure(const Setup& setup) {
    ConfiguredSetup() = std::make_unique<Setup>(setup);
}

std::shared_ptr<ZelSecurity> ZelSecurity::Instance() {
    auto& slot = InstanceSlot();
    if (!slot) {
        if (const auto& setup = ConfiguredSetup()) {
            slot = std::make_shared<ZelSecurity>(*setup);
        } else {
            MainLog()->Log(
                "ZelSecurity - *** ERROR *** No installation settings; nobody can "
                "log in.\n");
            // make_shared can't reach the private constructor, but a member function can. With
            // m_users empty, FindUser returns null and Login fails.
            slot.reset(new ZelSecurity());
        }
    }
    return slot;
}

void ZelSecurity::Release() {
    // Drops only this reference; code that still holds the shared pointer keeps the old manager
    // alive.
    InstanceSlot().reset();
}

// The two handlers part two kinds of fault. A tree that lacks a required entry, or holds one that
// doesn't convert, gets the default accounts and is saved again; any other exception leaves no
// users. ptree_error is itself a std::exception, so its handler has to come first.
void ZelSecurity::LoadUsers() {
    try {
        m_settings.Load(m_setup.folder + "/" + kFileName);
        ReadUsers();
        MigrateFolders();
    } catch (const boost::property_tree::ptree_error& error) {
        LogBoth(
            "ZelSecurity - *** ERROR *** Failed to load security configuration file. Error: "
            "'%s'\n",
            error.what());
        AddDefaultUsers();
        try {
            WriteUsers();
        } catch (const std::exception&) {
            // The settings file has logged it; the users stay usable in memory.
        }
    } catch (const std::exception&) {
        // A file that does not decrypt is kept for repair: no users, so nothing is saved.
        LogBoth("ZelSecurity - *** ERROR *** Failed to load security configuration file.\n");
        m_users.clear();
    }
}

void ZelSecurity::ReadUsers() {
    // Throws a ptree_error when there is no "Users" node, which sends LoadUsers to the default
    // accounts.
    const Tree& users = m_settings.GetTree().get_child("Users");
    m_users.clear();
    for (const auto& [childName, node] : users) {
        if (childName != "User")
            continue;
        auto user = std::make_shared<UserInfo>();
        user->name = node.get<std::string>("Username");
        user->password = node.get<std::string>("Password");
        // Read as 64 bits and cut to 32, because WriteUsers stores the mask as a signed number:
        // full access is written as -1 and comes back as 0xFFFFFFFF.
        user->rights = static_cast<uint32_t>(node.get<int64_t>("Rights"));
        // One of these bits is enough, unlike Holds, which needs them all. A stored 0x1000 becomes
        // 0x21000.
        if (user->rights & ZelRight::kImplyFullFolderAccess)
            user->rights |= ZelRight::kFullFolderAccess;
        if (const auto fields = node.get_child_optional("DataFields")) {
            for (const auto& [fieldName, field] : *fields)
                if (fieldName == "Field")
                    user->dataFields.push_back(field.data());
        }
        // Depends on the bit added above: a user who sees every folder gets no list, even if the
        // file has one.
        if (!ZelRight::Holds(user->rights, ZelRight::kFullFolderAccess)) {
            if (const auto folders = node.get_child_optional("Folders")) {
                for (const auto& [folderName, folder] : *folders)
                    if (folderName == "Folder")
                        user->folders.push_back(NormalisePath(folder.data()));
            }
        }
        // Added only once the whole record is read, so a missing name, password or rights value
        // never leaves a half-filled user in the list.
        m_users.push_back(std::move(user));
    }
}

void ZelSecurity::MigrateFolders() {
    // Folders were once kept in the shared configuration file; users saved before that get
    // its list.
    std::unique_ptr<XMLSettings> oldConfig;
    for (const UserPtr& user : m_users) {
        // Only users limited to certain folders but without a list are filled in. The result stays
        // in memory until the next WriteUsers.
        if (ZelRight::Holds(user->rights, ZelRight::kFullFolderAccess) || !user->folders.empty())
            continue;
        try {
            // Opened for the first user who needs it and then shared by the rest; when nobody
            // does, the old file is not touched.
            if (!oldConfig) {
                oldConfig = std::make_unique<XMLSettings>();
                oldConfig->Load(m_setup.folder + "/Config.xml");
            }
            for (const std::string& folder : oldConfig->GetList("Cache.Folders", "Folder"))
                user->folders.push_back(NormalisePath(folder));
        } catch (const std::exception& error) {
            LogBoth(
                "ZelSecurity - *** ERROR *** Failed to load folders information for user: "
                "%s. Error: '%s'\n",
                user->name.c_str(), error.what());
        }
    }
}

// The passwords go in as plain text from the setup; the WriteUsers call that follows in LoadUsers
// replaces them with hashes.
void ZelSecurity::AddDefaultUsers() {
    // Users read before the fault stay; a default account they already hold is not added twice.
    if (!FindUser(kAdministrator))
        m_users.push_back(std::make_shared<UserInfo>(UserInfo{
            kAdministrator, m_setup.administratorPassword, ZelRight::kFullAccess, {}, {}}));
    if (!FindUser(kOperator))
        m_users.push_back(std::make_shared<UserInfo>(
            UserInfo{kOperator, m_setup.operatorPassword, kOperatorRights, {}, {}}));
}

void ZelSecurity::WriteUsers() {
    // Replaces the whole old list, so deleted users vanish from the file, while other settings in
    // the tree, such as the last login, stay.
    Tree& users = m_settings.GetTree().put_child("Users", Tree());
    for (const UserPtr& user : m_users) {
        // The hash also replaces the plain value in memory. If hashing throws, Save is not
        // reached.
        if (!ZelPasswordHash::IsHashed(user->password))
            user->password = ZelPasswordHash::Hash(user->password);
        Tree node;
        node.put("Username", user->name);
        node.put("Password", user->password);
        node.put("Rights", static_cast<int32_t>(user->rights));
        // Written as the folders are: only when they limit what the user sees.
        if (!user->dataFields.empty() &&
            !ZelRight::Holds(user->rights, ZelRight::kFullDataAccess)) {
            Tree& fields = node.put_child("DataFields", Tree());
            for (const std::string& field : user->dataFields)
                fields.add("Field", field);
        }
        // A list held by a user with full folder access is not written, so it is gone after the
        // next load.
        if (!user->folders.empty() && !ZelRight::Holds(user->rights, ZelRight::kFullFolderAccess)) {
            Tree& folders = node.put_child("Folders", Tree());
            for (const std::string& folder : user->folders)
                folders.add("Folder", folder);
        }
        users.add_child("User", node);
    }
    m_settings.Save();
}

// The result is the shared record itself, not a copy: changes made through it reach m_users and,
// for the same user, m_current.
ZelSecurity::UserPtr ZelSecurity::FindUser(const std::string& name) const {
    const std::string folded = FoldCase(name);
    for (const UserPtr& user : m_users)
        if (FoldCase(user->name) == folded)
            return user;
    return nullptr;
}

bool ZelSecurity::SameName(const std::string& a, const std::string& b) {
    return FoldCase(a) == FoldCase(b);
}

bool ZelSecurity::Login(const std::string& name, const std::string& password) {
    const std::string key = FoldCase(name);
    // Asked before the password is looked at, so even the right password is refused during the
    // wait, and a refused try does not lengthen it.
    if (const int wait = m_throttle.RemainingSeconds(key); wait > 0) {
        LogSecurity(
            "ZelSecurity - Login as user '%s' refused, %d seconds left to wait after "
            "failed logins.\n",
            name.c_str(), wait);
        return false;
    }
    const UserPtr user = FindUser(name);
    // An unknown name counts as a failure just like a wrong password, so both make the name wait;
    // only the security log tells them apart.
    if (!user || !ZelPasswordHash::Matches(user->password, password)) {
        if (user)
            LogSecurity("ZelSecurity - Login as user '%s' failed, wrong password.\n",
                        user->name.c_str());
        else
            LogSecurity("ZelSecurity - Login as user '%s' failed, no such user.\n", name.c_str());
        const auto delay = m_throttle.Failed(key);
        LogSecurity("ZelSecurity - Next login as user '%s' possible in %lld seconds.\n",
                    name.c_str(), static_cast<long long>(delay.count()));
        return false;
    }
    m_throttle.Succeeded(key);
    LogSecurity("ZelSecurity - Login as user '%s' succeeded.\n", user->name.c_str());
    // Must be set before RecordLastLogin, which takes the name from m_current.
    m_current = user;
    SetLoggedInUserName(user->name);
    RecordLastLogin();
    return true;
}

void ZelSecurity::RecordLastLogin() {
    try {
        // The previous login is read and logged first, because the lines below overwrite it. If no
        // time is stored, get throws, the fault is logged and the new login is recorded all the
        // same.
        const std::string name = m_settings.GetString("LastLogin.<xmlattr>.user_name", "");
        const int64_t time = m_settings.GetTree().get<int64_t>("LastLogin.<xmlattr>.login_time");
        LogSecurity("Previous log in info.  user: '%s' logged in on '%s'.\n", name.c_str(),
                    LocalTimeText(time).c_str());
    } catch (const std::exception& error) {
        LogBoth("ZelSecurity - *** ERROR *** Failed to load last login info, error: '%s'.\n",
                error.what());
    } catch (...) {
        LogBoth("ZelSecurity - *** ERROR *** Failed to load last login info.\n");
    }
    m_settings.PutString("LastLogin.<xmlattr>.user_name", m_current->name);
    m_settings.PutInt("LastLogin.<xmlattr>.login_time", static_cast<int64_t>(std::time(nullptr)));
    try {
        WriteUsers();  // every save stores plain passwords hashed
    } catch (const std::exception&) {
        // Logged by the settings file; the login itself stands.
    }
}

void ZelSecurity::LogOff() {
    if (!m_current)
        return;
    // Logged before the reset, while the name can still be read from m_current.
    LogBoth("ZelSecurity - User '%s' logged off.\n", m_current->name.c_str());
    m_current.reset();
    SetLoggedInUserName({});
}

bool ZelSecurity::AddOrUpdateUser(const UserInfo& record) {
    // The record is copied into the existing object, so m_current, if it is the same user, sees
    // new rights at once. The name is overwritten too and may change its letter case, which is why
    // the logged-in name is set again.
    if (const UserPtr user = FindUser(record.name)) {
        LogSecurity("ZelSecurity - Saving user info for user: '%s'.\n", record.name.c_str());
        *user = record;
        if (user == m_current)
            SetLoggedInUserName(user->name);
    } else {
        LogSecurity("ZelSecurity - Adding user info for user: '%s'.\n", record.name.c_str());
        m_users.push_back(std::make_shared<UserInfo>(record));
    }
    // The change stays in memory even when the save fails; false reports only that the file lacks
    // it.
    try {
        WriteUsers();
        return true;
    } catch (const std::exception&) {
        return false;  // logged where it failed
    }
}

bool ZelSecurity::DeleteUser(const std::string& name) {
    // Compared without letter case, so "SONNEX" is refused as well.
    if (SameName(name, kAdministrator)) {
        ShowMessage(LoadString(kCannotDeleteDefaultUser));
        return false;
    }
    const UserPtr user = FindUser(name);
    if (!user)
        return false;
    LogSecurity("ZelSecurity - Deleting user: '%s'.\n", name.c_str());
    // FindUser returned a pointer from this very list, so the search always finds it.
    m_users.erase(std::find(m_users.begin(), m_users.end(), user));
    try {
        WriteUsers();
        return true;
    } catch (const std::exception&) {
        return false;  // logged where it failed
    }
}

std::string ZelSecurity::LastLoginUserName() const {
    return m_settings.GetString("LastLogin.<xmlattr>.user_name", "");
}

bool ZelSecurity::IsLoginRequired() const {
    return m_settings.GetBool("LoginRequired", true);
}

// False for any mask while nobody is logged in.
bool ZelSecurity::HasRight(uint32_t mask) const {
    return m_current && ZelRight::Holds(m_current->rights, mask);
}

bool ZelSecurity::HasDataFieldAccess(const std::string& key) const {
    return FieldAccess().Sees(key);
}

ZelFieldAccess ZelSecurity::FieldAccess() const {
    // An empty list lets no field through, whereas the default-constructed value below stands for
    // no limit.
    if (!m_current)
        return ZelFieldAccess::Only({});
    if (ZelRight::Holds(m_current->rights, ZelRight::kFullDataAccess))
        return {};
    return ZelFieldAccess::Only(m_current->dataFields);
}

int ZelSecurity::LoginDelaySeconds(const std::string& name) const {
    // Folded as in Login; otherwise "Operator" would miss the wait recorded under "operator".
    return m_throttle.RemainingSeconds(FoldCase(name));
}

std::string ZelSecurity::RefusalText(uint32_t mask) {
    std::string right = "?";
    // Needs the exact mask, not one that contains it: 0x6000 gives text 33037. A mask that is not
    // in the list leaves "?".
    for (const ZelRightEntry& entry : kZelRightsList)
        if (entry.mask == mask)
            right = LoadString(entry.textId);
    return "This change was not saved: your user lacks the right \"" + right +
           "\". Ask an administrator for it.";
}

bool ZelSecurity::PermitChange(uint32_t mask, const std::string& change) const {
    if (HasRight(mask))
        return true;
    const std::string text = RefusalText(mask);
    // The refusal is logged whether or not a handler is set; the handler only tells the person.
    LogBoth("ZelSecurity - *** ERROR *** User '%s' may not %s. %s\n", CurrentUserName().c_str(),
            change.c_str(), text.c_str());
    if (m_refusal)
        m_refusal(text);
    return false;
}

void ZelSecurity::SetRefusalHandler(std::function<void(const std::string&)> handler) {
    m_refusal = std::move(handler);
}

void ZelSecurity::SetMessageHandler(std::function<void(const std::string&)> handler) {
    m_message = std::move(handler);
}

void ZelSecurity::ShowMessage(const std::string& text) {
    if (m_message)
        m_message(text);
    else
        MainLog()->Log("ZelSecurity - %s\n", text.c_str());
}
