/*
 * Reads and writes user-interface state through one settings object shared by the whole process. A
 * store itself holds only a section; reading, writing or deleting a value joins that section with
 * the value name through MapKey and goes to the shared tree. Until CreateKey or Open sets a
 * section, values land at the top level. Changes stay in memory until SaveShared writes the tree
 * out.
 */
#include "SettingsStore.h"

#include <charconv>
#include <optional>

#include "Base32.h"
#include "core/AppFolders.h"

namespace {

// Built on the first call, so it is ready even for a store created during static initialization.
XMLSettings& SharedInstance() {
    static XMLSettings settings;
    return settings;
}

// Removes the element at the key path; true when there was one.
bool RemoveKey(XMLSettings::Tree& tree, const std::string& key) {
    if (key.empty())
        return false;
    // erase takes the name of a direct child, not a path, so the parent is looked up first.
    // "Workspace.alice_smith.Window_Pos" gives the parent "Workspace.alice_smith" and the child
    // "Window_Pos".
    const auto dot = key.rfind('.');
    XMLSettings::Tree* parent = &tree;
    if (dot != std::string::npos) {
        auto found = tree.get_child_optional(key.substr(0, dot));
        if (!found)
            return false;
        parent = &*found;
    }
    // The result is the number of children removed: duplicates of the name all go together.
    return parent->erase(key.substr(dot == std::string::npos ? 0 : dot + 1)) > 0;
}

// The whole text must be a number that fits the type, so "12px" fails, and so does "-1" for an
// unsigned. On failure the caller's value stays untouched.
template <typename Integer>
bool ReadInteger(const XMLSettings::Tree& tree, const std::string& key, Integer& value) {
    const auto text = tree.get_optional<std::string>(key);
    if (!text)
        return false;
    Integer parsed{};
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, parsed);
    if (error != std::errc() || stop != end)
        return false;
    value = parsed;
    return true;
}

}  // namespace

SettingsStore::SettingsStore() {
    Shared();
}

XMLSettings& SettingsStore::Shared() {
    // Loaded once per process: a later reload would drop state written but not yet saved.
    XMLSettings& settings = SharedInstance();
    // A failed load also counts as loaded, so a missing file is tried once and its path is kept
    // for SaveShared.
    if (!settings.IsLoaded())
        settings.Load(GetDataFolder() + "/" + kFileName);
    return settings;
}

void SettingsStore::SaveShared() {
    Shared().Save();
}

std::string SettingsStore::MapKey(const std::string& section, const std::string& valueName) {
    std::string key;
    std::string level;
    // Closes the current level. Empty ones are skipped, so a section's trailing backslash followed
    // by the joining one does not give two full stops in a row.
    const auto endLevel = [&] {
        if (level.empty())
            return;
        if (!key.empty())
            key += '.';
        key += level;
        level.clear();
    };
    for (const char c : section + "\\" + valueName) {
        if (c == '\\')
            endLevel();
        else
            level += (c == ' ' ? '_' : c);
    }
    endLevel();
    return key;
}

// Adds nothing to the tree: the element appears with the first write, and until then Open on the
// same new section fails.
bool SettingsStore::CreateKey(const std::string& section) {
    m_section = section;
    return true;
}

bool SettingsStore::Open(const std::string& section) {
    // A failed Open keeps the section chosen before.
    if (!Shared().GetTree().get_child_optional(MapKey(section)))
        return false;
    m_section = section;
    return true;
}

// True means the shared tree was changed, not that anything reached the disk; the other writers
// follow the same rule.
bool SettingsStore::Write(const std::string& valueName, int value) {
    try {
        Shared().PutInt(Key(valueName), value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SettingsStore::Write(const std::string& valueName, unsigned value) {
    try {
        // Widened to 64 bits on the way, so 4294967295 is stored as that number and not as -1.
        Shared().PutInt(Key(valueName), value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SettingsStore::Write(const std::string& valueName, const std::string& value) {
    try {
        Shared().PutString(Key(valueName), value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SettingsStore::Write(const std::string& valueName, const XMLSettings::Rect& value) {
    try {
        Shared().PutRect(Key(valueName), value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SettingsStore::WriteBytes(const std::string& valueName, const std::vector<uint8_t>& bytes) {
    try {
        // PutString drops ill-formed UTF-8, which would damage raw bytes; Base32 text passes
        // through unchanged.
        Shared().PutString(Key(valueName), Base32Encode(bytes));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SettingsStore::Read(const std::string& valueName, int& value) const {
    return ReadInteger(Shared().GetTree(), Key(valueName), value);
}

bool SettingsStore::Read(const std::string& valueName, unsigned& value) const {
    return ReadInteger(Shared().GetTree(), Key(valueName), value);
}

bool SettingsStore::Read(const std::string& valueName, std::string& value) const {
    const std::string key = Key(valueName);
    // Presence is tested apart from the text, so a stored empty string succeeds while a missing
    // key does not.
    if (!Shared().GetTree().get_child_optional(key))
        return false;
    value = Shared().GetString(key);
    return true;
}

bool SettingsStore::Read(const std::string& valueName, XMLSettings::Rect& value) const {
    // Each missing side reads as zero, so a partly stored rectangle still succeeds: right="10"
    // alone gives 0, 0, 10, 0.
    const XMLSettings::Rect rect = Shared().GetRect(Key(valueName), XMLSettings::Rect{});
    if (rect == XMLSettings::Rect{})
        return false;
    value = rect;
    return true;
}

bool SettingsStore::ReadBytes(const std::string& valueName, std::vector<uint8_t>& bytes) const {
    const std::string text = Shared().GetString(Key(valueName));
    if (text.empty())
        return false;
    try {
        // Assigned only once decoding has succeeded, so bad text leaves the caller's bytes as they
        // were.
        bytes = Base32Decode(text);
        return true;
    } catch (const Base32Exception&) {
        return false;
    }
}

bool SettingsStore::DeleteValue(const std::string& valueName) {
    return RemoveKey(Shared().GetTree(), Key(valueName));
}

// Takes a full section path and ignores the section this store has open.
bool SettingsStore::DeleteKey(const std::string& section) {
    return RemoveKey(Shared().GetTree(), MapKey(section));
}
