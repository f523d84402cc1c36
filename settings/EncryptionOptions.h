#pragma once

#include <string>
#include <vector>

class XMLGlobal;

// The encryption policy and pass phrases as an administrator changes them: each change is
// audited, written to the global settings (pass phrases protected) and put into the recording
// layer's key store at once. A change whose file cannot be written throws, leaves the settings
// as they were and the key store unchanged.
class EncryptionOptions {
public:
    static constexpr const char* kEncryptAllKey = "Encryption.Policy.EncryptAll";
    static constexpr const char* kKeepExistingKey = "Encryption.Policy.KeepExistingPassword";

    explicit EncryptionOptions(XMLGlobal& global) : m_global(global) {}

    bool EncryptAll() const;
    bool KeepExistingPassword() const;
    // Empty when the stored values cannot be read (the reader logs why).
    std::string PassPhrase() const;
    std::vector<std::string> DecryptionPassPhrases() const;

    // With store, the two choices are saved first; the key store's mode is set in every case.
    void ApplyEncryptionPolicy(bool encryptAll, bool keepExistingPassword, bool store);
    void SaveEncryptionPassPhrase(const std::string& passPhrase);
    void SaveDecryptionPassPhrases(const std::vector<std::string>& passPhrases);

    // What OK of the options dialog saves: the policy always; the pass phrase when it changed;
    // the decryption list when it changed as a set, or when it lacks the pass phrase, which is
    // then added at its end.
    void Apply(bool encryptAll, bool keepExistingPassword, const std::string& passPhrase,
               std::vector<std::string> decryptionPassPhrases);

private:
    // Runs the change on the settings and saves them; on failure the settings are put back.
    template <typename Change>
    void SaveChange(Change change);

    XMLGlobal& m_global;
};
