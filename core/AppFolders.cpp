/*
 * Works out the program's folders from environment variables, the passwd entry and a pair of
 * process-wide names, and creates folders as they are asked for. The data root and the names go
 * into ProductBase, which yields the log and configuration folders; the data folder, the user
 * folder and the database path in turn build on the configuration folder. Nothing is cached, so
 * each call follows the environment and the names in force at that moment. GetSpecialFolder
 * reports a folder that can't be created, while the other getters return the path regardless.
 */
#include "core/AppFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Guards the three strings below and is held only while one is copied or set. It is not recursive,
// so code that holds it must not call the getters or setters here.
std::mutex g_namesLock;
std::string g_company = kCompanyName;
std::string g_product = kProductName;
std::string g_userName;

// A variable that is set but empty counts as unset, so the fallback applies then too.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return (value && *value) ? std::string(value) : fallback;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    passwd entry{};
    passwd* result = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry and then leaves result null, so both
    // are tested. pw_dir points into the local buffer and is copied into the returned string
    // before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result)
        return result->pw_dir;
    return "/";
}

std::string XdgDataHome() {
    return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
}
std::string XdgConfigHome() {
    return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
}

// The user's named folders ("XDG_DESKTOP_DIR" and friends) from user-dirs.dirs, else the usual
// folder below home.
std::string XdgUserDir(const std::string& key, const std::string& fallbackName) {
    const std::string home = HomeFolder();
    std::FILE* file = std::fopen((XdgConfigHome() + "/user-dirs.dirs").c_str(), "r");
    std::string found;
    if (file) {
        char line[1024];
        // With the equals sign and quote in the prefix, only the whole key at the very start of a
        // line matches; comment lines and longer keys fall through. The loop doesn't stop at a
        // match, so the last matching line wins.
        const std::string prefix = key + "=\"";
        while (std::fgets(line, sizeof line, file)) {
            std::string text(line);
            if (text.rfind(prefix, 0) != 0)
                continue;
            const auto end = text.find('"', prefix.size());
            if (end == std::string::npos)
                continue;
            found = text.substr(prefix.size(), end - prefix.size());
            // "$HOME" is five characters: with home "/home/u", the entry "$HOME/Desk" becomes
            // "/home/u/Desk".
            if (found.rfind("$HOME", 0) == 0)
                found = home + found.substr(5);
        }
        std::fclose(file);
    }
    return found.empty() ? home + "/" + fallbackName : found;
}

std::string ProductBase(const std::string& company, const std::string& product) {
    std::string base = GetDataRoot() + "/" + company;
    if (!product.empty())
        base += "/" + product;
    return base;
}

// A user name is one folder level: it never climbs out of the data folder, and two names never
// share a folder ("/" and "%" are written as "%2F" and "%25", "." and ".." as "%2E" and
// "%2E%2E"; other names stay as they are).
std::string UserFolderName(const std::string& name) {
    if (name == "." || name == "..")
        return name == "." ? "%2E" : "%2E%2E";
    std::string folder;
    for (const char c : name) {
        // Escaping the percent sign as well keeps names apart: user "a/b" gets "a%2Fb", while a
        // user really named "a%2Fb" gets "a%252Fb".
        if (c == '/')
            folder += "%2F";
        else if (c == '%')
            folder += "%25";
        else
            folder += c;
    }
    return folder;
}

}  // namespace

void SetFolderNames(const std::string& company, const std::string& product) {
    std::lock_guard lock(g_namesLock);
    g_company = company;
    g_product = product;
}

std::string GetCompanyName() {
    std::lock_guard lock(g_namesLock);
    return g_company;
}

std::string GetProductName() {
    std::lock_guard lock(g_namesLock);
    return g_product;
}

std::string GetDataRoot() {
    return NormalisePath(EnvOr("SONNEX_DATA_ROOT", XdgDataHome()));
}

std::string NormalisePath(const std::string& path) {
    try {
        // lexically_normal keeps a trailing separator, hence the loop after it: "/a/./b/../c/"
        // first becomes "/a/c/" and then "/a/c". The size test keeps "/" from becoming empty.
        std::string text = fs::absolute(fs::path(path)).lexically_normal().string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    } catch (const fs::filesystem_error&) {
        // No working folder to resolve against: keep the text, without trailing separators.
        std::string text = path;
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
}

bool CreateFolderChain(const std::string& path) {
    std::error_code error;
    fs::path made;
    for (const fs::path& part : fs::path(path).lexically_normal()) {
        if (part.empty())
            continue;  // the trailing separator of "a/b/"
        made /= part;
        // For "/a/b" this tries "/", "/a" and "/a/b" in turn; levels that exist answer EEXIST and
        // the walk goes on.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            break;
    }
    // EEXIST is also what a plain file in the way gives, so the result rests on this check and not
    // on the mkdir calls. The error argument keeps it from throwing.
    return fs::is_directory(path, error);
}

std::string GetLogFolder() {
    const std::string folder = ProductBase(GetCompanyName(), GetProductName()) + "/Log/";
    CreateFolderChain(folder);
    return folder;
}

std::string GetConfigurationFolder(const std::string& company, const std::string& product) {
    // The process-wide product is used only when both arguments are empty. A company given without
    // a product yields "<root>/<company>/Configuration/", and a product given alone goes below the
    // process-wide company.
    const std::string folder =
        ProductBase(company.empty() ? GetCompanyName() : company,
                    company.empty() && product.empty() ? GetProductName() : product) +
        "/Configuration/";
    CreateFolderChain(folder);
    return folder;
}

std::string GetDataFolder() {
    // Normalising drops the trailing separator, so callers add "/" themselves before a further
    // level.
    const std::string folder = NormalisePath(GetConfigurationFolder());
    CreateFolderChain(folder);
    return folder;
}

std::string GetUserFolder() {
    const std::string user = GetLoggedInUserName();
    if (user.empty())
        return GetDataFolder();
    const std::string folder = NormalisePath(GetDataFolder() + "/" + UserFolderName(user));
    CreateFolderChain(folder);
    return folder;
}

std::string GetCallsDatabasePath() {
    const std::string folder = GetDataFolder() + "/Data";
    CreateFolderChain(folder);
    return folder + "/CallsData.db";
}

void SetLoggedInUserName(const std::string& name) {
    std::lock_guard lock(g_namesLock);
    g_userName = name;
}

std::string GetLoggedInUserName() {
    std::lock_guard lock(g_namesLock);
    return g_userName;
}

std::optional<std::string> GetSpecialFolder(int kind) {
    std::string folder;
    // The common and personal kinds of desktop, documents and start-up share one folder of the
    // current user: 2 and 5 give the same path, as do 3 and 7, and 4 and 12.
    switch (kind) {
        case 0:
            folder = XdgConfigHome();
            break;  // roaming application data
        case 1:
            folder = GetDataRoot();
            break;  // common application data
        case 2:     // common desktop
        case 5:
            folder = XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
            break;
        case 3:  // common documents
        case 7:
            folder = XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
            break;
        case 4:  // common start-up
        case 12:
            folder = XdgConfigHome() + "/autostart";
            break;
        case 6:
            folder = XdgDataHome();
            break;  // local application data
        default:
            return std::nullopt;  // program files, Windows, system: nothing here
    }
    folder = NormalisePath(folder);
    if (!CreateFolderChain(folder))
        return std::nullopt;
    return folder;
}
