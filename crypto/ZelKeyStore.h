#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The process-wide encryption keys and policy that every recording open and save reads: the
// current encryption pass phrase, the ordered decryption pass phrases and the policy mode
// (0 to 3). Start-up and the encryption dialog set them. Pass phrases are secrets: nothing here
// logs them.
class ZelKeyStore {
public:
    struct Snapshot {
        std::string encryptionPassPhrase;
        std::vector<std::string> decryptionPassPhrases;
        int32_t policyMode = 0;
    };

    static ZelKeyStore& Get();

    // Mode from "Encryption.Policy.EncryptAll" and "Encryption.Policy.KeepExistingPassword".
    // What a save does in each mode (recording/ZelFilePolicy.cpp):
    //   0: an encrypted recording keeps its pass phrase; a plain one is encrypted
    //   1: an encrypted recording keeps its pass phrase; a plain one stays plain
    //   2: an encrypted recording is encrypted again with the current pass phrase; a plain one
    //      stays plain
    //   3: an encrypted recording is encrypted again with the current pass phrase; a plain one
    //      is encrypted
    // (with no current pass phrase, nothing is newly encrypted, and modes 2 and 3 store plain).
    // "Encrypt all files" is what the administrator was shown and saved: checked, plain
    // recordings are encrypted on their next save.
    static int32_t PolicyMode(bool encryptAll, bool keepExistingPassword);

    void SetEncryptionPassPhrase(const std::string& passPhrase);
    void SetDecryptionPassPhrases(const std::vector<std::string>& passPhrases);
    std::vector<std::string> GetDecryptionPassPhrases() const;
    void SetPolicyMode(int32_t mode);

    // A consistent copy of all three, taken under the lock.
    Snapshot Copy() const;

    // A pass phrase that opened an older recording trades places with the first of the list, so
    // the next such recording finds it first.
    void PromoteDecryptionPassPhrase(const std::string& passPhrase);

private:
    ZelKeyStore() = default;

    mutable std::mutex m_lock;
    std::string m_encryptionPassPhrase;
    std::vector<std::string> m_decryptionPassPhrases;
    std::atomic<int32_t> m_policyMode{0};
};
