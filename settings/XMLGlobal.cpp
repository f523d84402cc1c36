/*
 * Keeps pass phrases in the settings tree, encrypted under a key derived from a text.
 * SetSettingsKeyText must run first, because ProtectionKey throws while there is no key. The
 * readers turn that into a logged empty result, while the writers let it reach the caller.
 */
#include "XMLGlobal.h"

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "crypto/CQmAESCipher.h"

namespace {

void LogAccessError(const char* error) {
    MainLog()->Log("Settings - Exception '%s' while accessing data for 'Encryption.Passphrase'.\n",
                   error);
}

}  // namespace

void XMLGlobal::LoadGlobal() {
    XMLSettings::Load(GetDataFolder() + "/" + kFileName);
}

void XMLGlobal::SetSettingsKeyText(const std::string& keyText) {
    m_protectionKey = CQmAESCipher().KeyString(keyText);
}

const std::string& XMLGlobal::ProtectionKey() const {
    if (m_protectionKey.empty())
        throw Exception("No settings key");
    return m_protectionKey;
}

std::string XMLGlobal::ReadEncryptionPassPhrase() const {
    // The key is fetched inside the try, so a missing key is logged like any other error. An empty
    // result therefore does not tell a failure from a phrase that was never stored.
    try {
        return GetProtected(kEncryptionPassPhrase, ProtectionKey());
    } catch (const std::exception& error) {
        LogAccessError(error.what());
        return {};
    }
}

std::vector<std::string> XMLGlobal::ReadDecryptionPassPhrases() const {
    try {
        return GetProtectedList(kDecryptionPassPhrases, kPassPhrase, ProtectionKey());
    } catch (const std::exception& error) {
        LogAccessError(error.what());
        return {};
    }
}

void XMLGlobal::PutEncryptionPassPhrase(const std::string& passPhrase) {
    PutProtected(kEncryptionPassPhrase, passPhrase, ProtectionKey());
}

void XMLGlobal::PutDecryptionPassPhrases(const std::vector<std::string>& passPhrases) {
    PutProtectedList(kDecryptionPassPhrases, kPassPhrase, passPhrases, ProtectionKey());
}
