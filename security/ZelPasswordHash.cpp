/*
 * Wraps libsodium's password hashing; Matches picks between hash verification and direct
 * comparison by the stored value's prefix.
 */
#include "ZelPasswordHash.h"

#include <sodium.h>

namespace {

void InitSodium() {
    // The static runs sodium_init once and keeps its result, so after a failure later calls throw
    // too.
    static const int result = sodium_init();
    if (result < 0)
        throw ZelPasswordHash::Exception("Password hashing is not available");
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::string ZelPasswordHash::Hash(const std::string& password) {
    InitSodium();
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(text, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception("Password hashing failed");
    return text;
}

bool ZelPasswordHash::IsHashed(const std::string& stored) {
    return StartsWith(stored, "$argon2id$") || StartsWith(stored, "$argon2i$");
}

bool ZelPasswordHash::Matches(const std::string& stored, const std::string& entered) {
    InitSodium();
    if (IsHashed(stored)) {
        return crypto_pwhash_str_verify(stored.c_str(), entered.data(), entered.size()) == 0;
    }
    // sodium_memcmp takes one length for both buffers, so the sizes must agree first; two empty
    // values match without calling it.
    return stored.size() == entered.size() &&
           (stored.empty() || sodium_memcmp(stored.data(), entered.data(), stored.size()) == 0);
}
