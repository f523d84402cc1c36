/*
 * Holds the pass phrases and policy mode in one object that is built on the first call of Get. A
 * mutex guards the pass phrases and callers receive copies, so none keeps a reference into the
 * guarded data; the mode is an atomic. Reordering the stored list leaves a Snapshot taken earlier
 * as it was.
 */
#include "crypto/ZelKeyStore.h"

#include <algorithm>

ZelKeyStore& ZelKeyStore::Get() {
    static ZelKeyStore store;
    return store;
}

int32_t ZelKeyStore::PolicyMode(bool encryptAll, bool keepExistingPassword) {
    if (encryptAll)
        return keepExistingPassword ? 0 : 3;
    return keepExistingPassword ? 1 : 2;
}

void ZelKeyStore::SetEncryptionPassPhrase(const std::string& passPhrase) {
    std::lock_guard lock(m_lock);
    m_encryptionPassPhrase = passPhrase;
}

void ZelKeyStore::SetDecryptionPassPhrases(const std::vector<std::string>& passPhrases) {
    std::lock_guard lock(m_lock);
    m_decryptionPassPhrases = passPhrases;
}

std::vector<std::string> ZelKeyStore::GetDecryptionPassPhrases() const {
    std::lock_guard lock(m_lock);
    return m_decryptionPassPhrases;
}

void ZelKeyStore::SetPolicyMode(int32_t mode) {
    m_policyMode.store(mode);
}

ZelKeyStore::Snapshot ZelKeyStore::Copy() const {
    std::lock_guard lock(m_lock);
    return Snapshot{m_encryptionPassPhrase, m_decryptionPassPhrases, m_policyMode.load()};
}

void ZelKeyStore::PromoteDecryptionPassPhrase(const std::string& passPhrase) {
    std::lock_guard lock(m_lock);
    auto found =
        std::find(m_decryptionPassPhrases.begin(), m_decryptionPassPhrases.end(), passPhrase);
    // With A, B, C stored, promoting C gives C, B, A. A pass phrase that is not in the list
    // changes nothing.
    if (found != m_decryptionPassPhrases.end() && found != m_decryptionPassPhrases.begin())
        std::iter_swap(m_decryptionPassPhrases.begin(), found);
}
