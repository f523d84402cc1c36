#pragma once

#include <string>
#include <vector>

#include "XMLSettings.h"

// The installation-wide settings, "global.xml" in the data folder. Its pass phrases are
// protected under the key derived from the installation's settings key text.
class XMLGlobal : public XMLSettings {
public:
    static constexpr const char* kFileName = "global.xml";

    static constexpr const char* kEncryptionPassPhrase = "Encryption.PassPhrase";
    static constexpr const char* kDecryptionPassPhrases = "Decryption.PassPhrases";
    static constexpr const char* kPassPhrase = "PassPhrase";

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

private:
    const std::string& ProtectionKey() const;

    std::string m_protectionKey;
};
