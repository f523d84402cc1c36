#pragma once

#include <optional>
#include <string>

// Every folder the program uses is derived from the common application-data folder (the data
// root), the company name and the product name.

inline constexpr const char* kCompanyName = "Quillmoor";
inline constexpr const char* kProductName = "Sonnex";

// Company and product names used for the folders; process-wide.
void SetFolderNames(const std::string& company, const std::string& product);
std::string GetCompanyName();
std::string GetProductName();

// $SONNEX_DATA_ROOT when set, else ${XDG_DATA_HOME:-$HOME/.local/share}.
std::string GetDataRoot();

// Absolute, lexically normal, without trailing separators (except "/" itself). Symbolic links
// are not resolved.
std::string NormalisePath(const std::string& path);

// "<root>/<company>/<product>/Log/", created when missing.
std::string GetLogFolder();
// "<root>/<company>/<product>/Configuration/", created when missing. Empty names use the
// process-wide ones; an empty product leaves its level out.
std::string GetConfigurationFolder(const std::string& company = {},
                                   const std::string& product = {});
// The normalised configuration folder: base of the database, reports, lists and user folders.
std::string GetDataFolder();
// The data folder joined with the logged-in user's name; the data folder when nobody is.
std::string GetUserFolder();
// "<data folder>/Data/CallsData.db"; the Data folder is created.
std::string GetCallsDatabasePath();

// The name of the user logged in to the program, empty when nobody is. The security manager
// sets it at login and clears it at log-off.
void SetLoggedInUserName(const std::string& name);
std::string GetLoggedInUserName();

// Folder kinds 0-15 in the order: roaming application data, common application data, common
// desktop, common documents, common start-up, desktop, local application data, personal
// documents, program files, program files (x86), common program files, common program files
// (x86), start-up, Windows, system, system (x86). Kinds with no meaning here fail.
std::optional<std::string> GetSpecialFolder(int kind);

// Creates the folder and its parents, each folder made here readable by its owner alone (the
// data root holds caller ids and comments of encrypted calls in the clear); folders that exist
// keep their permissions. False when it is not a directory afterwards.
bool CreateFolderChain(const std::string& path);
