/*
 * Carries the encryption policy and pass phrases from the global settings into the process-wide
 * key store, with both policy choices defaulting to true.
 */
#include "EncryptionKeys.h"

#include "XMLGlobal.h"
#include "crypto/ZelKeyStore.h"

int32_t InstallKeysFromGlobalSettings(const XMLGlobal& global) {
    ZelKeyStore& store = ZelKeyStore::Get();
    const int32_t mode =
        ZelKeyStore::PolicyMode(global.GetBool("Encryption.Policy.EncryptAll", true),
                                global.GetBool("Encryption.Policy.KeepExistingPassword", true));
    store.SetPolicyMode(mode);
    store.SetEncryptionPassPhrase(global.ReadEncryptionPassPhrase());
    try {
        store.SetDecryptionPassPhrases(global.ReadDecryptionPassPhrases());
    } catch (const std::exception&) {
        // Clears any earlier list; the policy mode and encryption pass phrase set above stay in
        // force.
        store.SetDecryptionPassPhrases({});
    }
    return mode;
}
