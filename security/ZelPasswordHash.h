#pragma once

#include <stdexcept>
#include <string>

#include "core/QmException.h"

// Stored passwords: salted Argon2id hashes in libsodium's self-describing text form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"). A stored value in any other form is an older
// plain password.
class ZelPasswordHash {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    // A new hash with a fresh salt, at the interactive limits. Throws Exception.
    static std::string Hash(const std::string& password);

    static bool IsHashed(const std::string& stored);

    // A hashed value is verified; a plain one must equal the entered text exactly.
    static bool Matches(const std::string& stored, const std::string& entered);
};
