#pragma once

#include <string>
#include <vector>

#include "XMLSettings.h"
#include "db/DatabaseLocation.h"

// The installation-wide settings, "global.xml" in the data folder. Its pass phrases are
// protected under the key derived from the installation's settings key text.
class XMLGlobal : public XMLSettings {
public:
    static constexpr const char* kFileName = "global.xml";

    static constexpr const char* kEncryptionPassPhrase = "Encryption.PassPhrase";
    static constexpr const char* kDecryptionPassPhrases = "Decryption.PassPhrases";
    static constexpr const char* kPassPhrase = "PassPhrase";
    // Where the calls index lives; the password is kept protected, as the pass phrases are.
    static constexpr const char* kDatabaseEngine = "Database.Engine";  // "SQLite", "PostgreSQL"
    static constexpr const char* kDatabaseHost = "Database.Host";
    static constexpr const char* kDatabasePort = "Database.Port";
    static constexpr const char* kDatabaseName = "Database.Name";
    static constexpr const char* kDatabaseUser = "Database.User";
    static constexpr const char* kDatabasePassword = "Database.Password";

    // The file is read only by LoadGlobal.
    void Load(const std::string&) override {}
    void LoadGlobal();

    // Derives the key of the protected values; until then they can be neither read nor written.
    void SetSettingsKeyText(const std::string& keyText);

    // The two readers catch any error, log it and return an empty value.
    std::string ReadEncryptionPassPhrase() const;
    std::vector<std::string> ReadDecryptionPassPhrases() const;
    // The writers pass errors on; the caller saves.
    void PutEncryptionPassPhrase(const std::string& passPhrase);
    void PutDecryptionPassPhrases(const std::vector<std::string>& passPhrases);

    // SQLite (the default file) unless the settings name a server. An unknown engine is logged
    // and reads as SQLite; a password that cannot be read is logged and reads as empty.
    DatabaseLocation ReadDatabaseLocation() const;
    // Passes errors on; the caller saves.
    void PutDatabaseLocation(const DatabaseLocation& location);

private:
    const std::string& ProtectionKey() const;

    std::string m_protectionKey;
};
