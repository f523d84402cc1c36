#pragma once

#include <string>

#include "XMLSettings.h"

// A settings file encrypted as a whole (AES-256 under the key member), for data that must not
// be read or edited outside the program.
class XMLEncryptedSettings : public XMLSettings {
public:
    // Stamps "salt" with the clock tick count, so that equal trees saved by different objects
    // give different files.
    XMLEncryptedSettings();

    // A key string of the pass-phrase derivation; the owner sets it before Load.
    void SetKey(const std::string& keyString) { m_key = keyString; }

    // A missing file gives an empty tree. A file that cannot be read or does not decrypt to XML
    // is logged, leaves an empty tree and is passed on as a std::runtime_error with the same
    // message.
    void Load(const std::string& path) override;
    void Save(const std::string& path = {}) override;

private:
    void PutNewSalt();

    std::string m_key;
};
