#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "crypto/CQmAESCipher.h"
#include "security/ZelSecurity.h"
#include "settings/XMLEncryptedSettings.h"
#include "settings/XmlTreeIo.h"
#include "tests/settings/LogCapture.h"
#include "tests/support/TempDir.h"

// A folder for "security.cfg", the installation values of the manager, and the audit lines
// written while the test runs. No password of the test may reach either log.
class SecurityFixture : public ::testing::Test {
protected:
    static constexpr const char* kKeyText = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    static constexpr const char* kAdminPassword = "Adm1n-initial";
    static constexpr const char* kOperatorPassword = "0perator-initial";

    SecurityFixture() : m_auditStart(ReadWholeFile(AuditPath()).size()) {}

    void TearDown() override {
        for (const std::string& path : {AuditPath(), MainLog()->GetCurrentPath()}) {
            const std::string text = ReadWholeFile(path);
            for (const std::string& secret : secrets)
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << path;
        }
    }

    ZelSecurity::Setup MakeSetup() const {
        return {kKeyText, kAdminPassword, kOperatorPassword, dir.path()};
    }
    std::string ConfigPath() const { return dir.File("security.cfg"); }

    static std::string AuditPath() { return CQmAppLogs::Get().SecurityLogger().GetCurrentPath(); }
    // The audit lines written since the test began.
    std::string Audit() const { return ReadWholeFile(AuditPath()).substr(m_auditStart); }
    bool Audited(const std::string& line) const { return Audit().find(line) != std::string::npos; }

    // "security.cfg" holding the XML text, encrypted under the key text.
    void WriteConfig(const std::string& xml, const std::string& keyText = kKeyText) const {
        XMLEncryptedSettings file;
        file.SetKey(CQmAESCipher().KeyString(keyText));
        file.GetTree() = XmlTreeIo::Parse(xml);
        file.Save(ConfigPath());
    }
    XMLEncryptedSettings ReadConfig() const {
        XMLEncryptedSettings file;
        file.SetKey(CQmAESCipher().KeyString(kKeyText));
        file.Load(ConfigPath());
        return file;
    }

    TempDir dir;
    LogCapture log;
    std::vector<std::string> secrets{kAdminPassword, kOperatorPassword};

private:
    size_t m_auditStart;
};
