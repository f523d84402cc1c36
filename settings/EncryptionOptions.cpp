/*
 * Applies an administrator's encryption changes in a set order: write the audit line, change the
 * settings tree, save the file, and only then update the key store. SaveChange guards the middle
 * two steps and passes failures on, so the key store is not reached when a save fails. Apply
 * combines the single saves and compares with the stored values to skip needless ones.
 */
#include "settings/EncryptionOptions.h"

#include <algorithm>

#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "crypto/ZelKeyStore.h"
#include "settings/XMLGlobal.h"

namespace {

// The caller owns the holder, which must outlive the returned pointer; a pointer into a local
// string would dangle before the log call used it.
const char* UserName(std::string& holder) {
    holder = GetLoggedInUserName();
    return holder.c_str();
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool EncryptionOptions::EncryptAll() const {
    return m_global.GetBool(kEncryptAllKey, true);
}

bool EncryptionOptions::KeepExistingPassword() const {
    return m_global.GetBool(kKeepExistingKey, true);
}

std::string EncryptionOptions::PassPhrase() const {
    return m_global.ReadEncryptionPassPhrase();
}

std::vector<std::string> EncryptionOptions::DecryptionPassPhrases() const {
    return m_global.ReadDecryptionPassPhrases();
}

template <typename Change>
void EncryptionOptions::SaveChange(Change change) {
    // A value the file did not take must not be saved later by another change.
    const XMLGlobal::Tree before = m_global.GetTree();
    try {
        change();
        m_global.Save();
    } catch (...) {
        // Puts back the whole tree, whether the change itself or the save threw. Rethrowing keeps
        // the caller from going on to the key store.
        m_global.GetTree() = before;
        throw;
    }
}

void EncryptionOptions::ApplyEncryptionPolicy(bool encryptAll, bool keepExistingPassword,
                                              bool store) {
    std::string user;
    if (store) {
        LogSecurity("Settings - User '%s' is saving the encryption policy.\n", UserName(user));
        SaveChange([&] {
            m_global.PutBool(kEncryptAllKey, encryptAll);
            m_global.PutBool(kKeepExistingKey, keepExistingPassword);
        });
    }
    // With store set, this is a second audit line after the saving one; it is missing when the
    // save threw.
    LogSecurity("Settings - User '%s' is setting the encryption policy.\n", UserName(user));
    ZelKeyStore::Get().SetPolicyMode(ZelKeyStore::PolicyMode(encryptAll, keepExistingPassword));
}

void EncryptionOptions::SaveEncryptionPassPhrase(const std::string& passPhrase) {
    std::string user;
    LogSecurity("Settings - User '%s' is saving the encryption key.\n", UserName(user));
    SaveChange([&] { m_global.PutEncryptionPassPhrase(passPhrase); });
    ZelKeyStore::Get().SetEncryptionPassPhrase(passPhrase);
}

void EncryptionOptions::SaveDecryptionPassPhrases(const std::vector<std::string>& passPhrases) {
    std::string user;
    LogSecurity("Settings - User '%s' is saving the decryption keys.\n", UserName(user));
    SaveChange([&] { m_global.PutDecryptionPassPhrases(passPhrases); });
    ZelKeyStore::Get().SetDecryptionPassPhrases(passPhrases);
}

void EncryptionOptions::Apply(bool encryptAll, bool keepExistingPassword,
                              const std::string& passPhrase,
                              std::vector<std::string> decryptionPassPhrases) {
    // Each step saves on its own, so if a later one throws, the policy stays saved and in force.
    ApplyEncryptionPolicy(encryptAll, keepExistingPassword, true);
    if (passPhrase != PassPhrase())
        SaveEncryptionPassPhrase(passPhrase);

    const std::vector<std::string> old = DecryptionPassPhrases();
    // The pass phrase new writes use must also open what they wrote.
    if (!passPhrase.empty() && !Contains(decryptionPassPhrases, passPhrase)) {
        // No comparison with the old list is needed here, and returning avoids a second save.
        decryptionPassPhrases.push_back(passPhrase);
        SaveDecryptionPassPhrases(decryptionPassPhrases);
        return;
    }
    // Order does not count: "a", "b" against "b", "a" saves nothing. A removed entry shows in the
    // size, a replaced one in the search.
    const bool changed =
        decryptionPassPhrases.size() != old.size() ||
        std::any_of(decryptionPassPhrases.begin(), decryptionPassPhrases.end(),
                    [&old](const std::string& entry) { return !Contains(old, entry); });
    if (changed)
        SaveDecryptionPassPhrases(decryptionPassPhrases);
}
