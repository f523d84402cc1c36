#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "XMLSettings.h"

// Window, pane and toolbar state of the user interface, kept in "ui-config.xml" in the data
// folder. A section path and a value name ("Workspace\alice smith\" + "Window Pos") map to one
// key path ("Workspace.alice_smith.Window_Pos"). All stores share one settings object, loaded
// by the first store of the process; it is written only by SaveShared.
class SettingsStore {
public:
    static constexpr const char* kFileName = "ui-config.xml";

    SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Backslashes become full stops, spaces underscores; empty levels are left out.
    static std::string MapKey(const std::string& section, const std::string& valueName = {});

    static XMLSettings& Shared();
    // Writes "ui-config.xml" to where it was loaded from; passes on a failure.
    static void SaveShared();

    bool CreateKey(const std::string& section);
    // Succeeds only when the section exists.
    bool Open(const std::string& section);
    void Close() {}

    bool Write(const std::string& valueName, int value);
    bool Write(const std::string& valueName, unsigned value);
    bool Write(const std::string& valueName, const std::string& value);
    bool Write(const std::string& valueName, const XMLSettings::Rect& value);
    bool WriteBytes(const std::string& valueName, const std::vector<uint8_t>& bytes);

    bool Read(const std::string& valueName, int& value) const;
    bool Read(const std::string& valueName, unsigned& value) const;
    bool Read(const std::string& valueName, std::string& value) const;
    // False when all four sides read as zero.
    bool Read(const std::string& valueName, XMLSettings::Rect& value) const;
    // False when the text is empty or not Base32.
    bool ReadBytes(const std::string& valueName, std::vector<uint8_t>& bytes) const;

    bool DeleteValue(const std::string& valueName);
    bool DeleteKey(const std::string& section);

private:
    std::string Key(const std::string& valueName) const { return MapKey(m_section, valueName); }

    std::string m_section;
};
