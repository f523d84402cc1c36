#pragma once

#include <stdexcept>
#include <string>

#include "core/QmException.h"

// A user name and password kept in a file for a login without a person at the desktop: the
// first line holds the name, the second the password. The file is trusted only when it is a
// regular file of the user running the program that nobody else may read or write; the login
// made with it is an ordinary one (checked, delayed after failures and audited).
struct ZelLoginCredentials {
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    // Throws Exception with a fixed text when the file can't be read or is open to others.
    static ZelLoginCredentials Read(const std::string& path);

    std::string name;
    std::string password;
};
