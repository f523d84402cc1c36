#pragma once

#include "XMLSettings.h"

// The per-user preferences. Without a path, Load and Save use "Config.xml" in the user folder
// (the data folder while nobody is logged in).
class XMLAppConfig : public XMLSettings {
public:
    static constexpr const char* kFileName = "Config.xml";

    static std::string DefaultPath();

    void Load(const std::string& path = {}) override;
    void Save(const std::string& path = {}) override;
};
