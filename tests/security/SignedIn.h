#pragma once

#include <cstdint>
#include <string>

#include "security/ZelPasswordHash.h"
#include "security/ZelRights.h"
#include "security/ZelSecurity.h"

// The process-wide security manager over a folder of the test's own, with a user holding the
// rights logged in for the object's life: the default administrator for every right, else a
// user "restricted" made for the test.
class SignedIn {
public:
    static constexpr const char* kKeyText = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    static constexpr const char* kAdminPassword = "Adm1n-initial";
    static constexpr const char* kRestrictedPassword = "Restr1cted-pw";

    explicit SignedIn(const std::string& folder, uint32_t rights = ZelRight::kFullAccess) {
        ZelSecurity::Release();
        ZelSecurity::Configure({kKeyText, kAdminPassword, "0p-initial", folder});
        const auto security = ZelSecurity::Instance();
        if (rights == ZelRight::kFullAccess) {
            ok = security->Login(ZelSecurity::kAdministrator, kAdminPassword);
            return;
        }
        ok = security->AddOrUpdateUser(
                 {"restricted", ZelPasswordHash::Hash(kRestrictedPassword), rights, {}, {}}) &&
             security->Login("restricted", kRestrictedPassword);
    }
    ~SignedIn() {
        ZelSecurity::Instance()->LogOff();
        ZelSecurity::Release();
    }
    SignedIn(const SignedIn&) = delete;
    SignedIn& operator=(const SignedIn&) = delete;

    bool ok = false;
};
