/*
 * Checks the registry-like store that keeps interface settings in one shared XML file. Section and
 * value names are mapped to a dotted key path, and several store objects work on the same
 * in-memory settings until SaveShared writes them out. The long test follows that life cycle in
 * order: create a key, write values of each kind, read them through another store, save, then
 * delete. Its steps depend on one another and on a data folder that does not hold the key at the
 * start.
 */
#include <gtest/gtest.h>

#include "core/AppFolders.h"
#include "settings/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace {

TEST(SettingsStore, MapsSectionAndValueNameToAKeyPath) {
    struct Case {
        const char* section;
        const char* value;
        const char* key;
    };
    // Backslashes separate levels and runs of them count once, also at the start or end. Spaces
    // become underscores, since an XML element name cannot contain a space, while hyphens stay. An
    // empty value name adds no level.
    const Case cases[] = {
        {"Workspace\\alice smith", "Window Pos", "Workspace.alice_smith.Window_Pos"},
        // The framework's sections end in a backslash; that adds no empty level.
        {"Workspace\\alice smith\\", "Window Pos", "Workspace.alice_smith.Window_Pos"},
        {"\\Workspace\\\\bob\\MainFrame\\", "", "Workspace.bob.MainFrame"},
        {"Workspace\\bob\\Pane-32001", "Size", "Workspace.bob.Pane-32001.Size"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::MapKey(c.section, c.value), c.key) << c.section;
}

// One test: the shared settings are loaded once per process.
TEST(SettingsStore, ValuesGoIntoTheSharedUiConfigFile) {
    const std::string path = GetDataFolder() + "/ui-config.xml";
    {
        SettingsStore store;
        // Open does not create anything: it fails until CreateKey has made the section.
        EXPECT_FALSE(store.Open("Workspace\\alice smith\\"));
        ASSERT_TRUE(store.CreateKey("Workspace\\alice smith\\"));
        EXPECT_TRUE(store.Write("Count", -3));
        // Larger than 2147483647, the highest value of a 32-bit int, so it only survives if it is
        // handled as unsigned.
        EXPECT_TRUE(store.Write("Flags", 4000000000u));
        EXPECT_TRUE(store.Write("Title", std::string("Main window")));
        EXPECT_TRUE(store.Write("Window Pos", XMLSettings::Rect{10, 20, 810, 620}));
        // Includes a zero byte and bytes above 0x7F, which would be cut short or altered if the
        // data were treated as plain text.
        const std::vector<uint8_t> state = {0x00, 0xFF, 0x10, 0x80, 0x7F};
        EXPECT_TRUE(store.WriteBytes("State", state));
    }
    {
        // A second store sees what the first wrote, before anything is saved.
        SettingsStore store;
        // Opened without the trailing backslash used on creation; both spellings reach the same
        // key.
        ASSERT_TRUE(store.Open("Workspace\\alice smith"));
        int count = 0;
        unsigned flags = 0;
        std::string title;
        XMLSettings::Rect rect;
        std::vector<uint8_t> state;
        EXPECT_TRUE(store.Read("Count", count));
        EXPECT_EQ(count, -3);
        EXPECT_TRUE(store.Read("Flags", flags));
        EXPECT_EQ(flags, 4000000000u);
        EXPECT_TRUE(store.Read("Title", title));
        EXPECT_EQ(title, "Main window");
        EXPECT_TRUE(store.Read("Window Pos", rect));
        EXPECT_EQ(rect, (XMLSettings::Rect{10, 20, 810, 620}));
        EXPECT_TRUE(store.ReadBytes("State", state));
        // Stops the test here if the length is wrong, before the contents are compared.
        ASSERT_EQ(state.size(), 5u);
        EXPECT_EQ(state, (std::vector<uint8_t>{0x00, 0xFF, 0x10, 0x80, 0x7F}));

        EXPECT_FALSE(store.Read("Missing", count));
        EXPECT_FALSE(store.Read("Missing", title));
        EXPECT_FALSE(store.ReadBytes("Missing", state));
        EXPECT_FALSE(store.Read("Missing", rect));
        // The value exists but is text, and the read reports failure instead of returning 0.
        EXPECT_FALSE(store.Read("Title", count));  // not a number

        EXPECT_TRUE(store.DeleteValue("Count"));
        // A second delete reports false, so the result tells whether there was a value to remove.
        EXPECT_FALSE(store.DeleteValue("Count"));
        EXPECT_FALSE(store.Read("Count", count));
    }
    SettingsStore::SaveShared();
    const std::string file = ReadWholeFile(path);
    EXPECT_NE(file.find("<alice_smith>"), std::string::npos) << file;
    // A rectangle is stored as attributes of one element, not as four child elements.
    EXPECT_NE(file.find("<Window_Pos left=\"10\""), std::string::npos) << file;

    SettingsStore store;
    // This store has opened nothing: deleting takes the full section name. Afterwards the key can
    // be neither opened nor deleted again.
    EXPECT_TRUE(store.DeleteKey("Workspace\\alice smith\\"));
    EXPECT_FALSE(store.Open("Workspace\\alice smith\\"));
    EXPECT_FALSE(store.DeleteKey("Workspace\\alice smith\\"));
}

}  // namespace
