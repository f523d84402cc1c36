/*
 * Checks the file that holds an installation's two keys and its two initial passwords. The first
 * load of a path generates and writes them, and later loads must return the same values without
 * touching the file. Damaged content must raise an error and stay on disk byte for byte. The tests
 * work through LoadOrCreate and compare whole file contents before and after; all but the first
 * use their own temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/AppFolders.h"
#include "settings/InstallSettings.h"
#include "tests/support/TempDir.h"

namespace {

// This test uses the real default path, so it needs a configuration folder that holds no
// install.xml yet; otherwise WasCreated would be false.
TEST(InstallSettings, FirstStartCreatesAPrivateFileThatLaterStartsReuse) {
    const std::string path = InstallSettings::DefaultPath();
    // No slash is added here, so the configuration folder's text must already end in a separator.
    EXPECT_EQ(path, GetConfigurationFolder() + "install.xml");

    const InstallSettings first = InstallSettings::LoadOrCreate(path);
    EXPECT_TRUE(first.WasCreated());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask keeps only the permission bits: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(InstallSettings::IsGuidText(first.SettingsKeyText()));
    EXPECT_TRUE(InstallSettings::IsGuidText(first.SecurityKeyText()));
    EXPECT_NE(first.SettingsKeyText(), first.SecurityKeyText());
    EXPECT_GE(first.InitialAdministratorPassword().size(), 16u);
    EXPECT_GE(first.InitialOperatorPassword().size(), 16u);
    EXPECT_NE(first.InitialAdministratorPassword(), first.InitialOperatorPassword());

    // Taken before the second load, so the last comparison would also notice a rewrite that kept
    // the same values.
    const std::string bytes = ReadWholeFile(path);
    const InstallSettings second = InstallSettings::LoadOrCreate(path);
    EXPECT_FALSE(second.WasCreated());
    EXPECT_EQ(second.SettingsKeyText(), first.SettingsKeyText());
    EXPECT_EQ(second.SecurityKeyText(), first.SecurityKeyText());
    EXPECT_EQ(second.InitialAdministratorPassword(), first.InitialAdministratorPassword());
    EXPECT_EQ(second.InitialOperatorPassword(), first.InitialOperatorPassword());
    EXPECT_EQ(ReadWholeFile(path), bytes);
}

TEST(InstallSettings, TwoInstallationsGetDifferentSecrets) {
    TempDir dir;
    const InstallSettings a = InstallSettings::LoadOrCreate(dir.File("a.xml"));
    const InstallSettings b = InstallSettings::LoadOrCreate(dir.File("b.xml"));
    EXPECT_NE(a.SettingsKeyText(), b.SettingsKeyText());
    EXPECT_NE(a.InitialAdministratorPassword(), b.InitialAdministratorPassword());
}

// A damaged file is an error and stays as it is: new keys would orphan every protected value.
TEST(InstallSettings, MalformedFileIsAnErrorAndIsNeverReplaced) {
    // Valid in every part, with mixed-case hex digits and an empty operator password. Each damaged
    // case below copies it and changes one place, which ties the expected message to that place.
    const std::string good =
        "<Installation><SettingsKey>{0123ABCD-4567-89ab-CDEF-0123456789AB}</SettingsKey>"
        "<SecurityKey>{11111111-2222-3333-4444-555555555555}</SecurityKey>"
        "<InitialPasswords><Administrator>a</Administrator><Operator></Operator>"
        "</InitialPasswords></Installation>";
    struct Case {
        std::string content;
        const char* error;
    };
    // Empty content and a foreign root element get past the XML reader and fail at the first
    // check, the settings key. The counts 32 and 21 are the full lengths of the two password
    // elements, so the whole element goes and not just its text.
    const Case cases[] = {
        {"", "The settings key is missing or not in GUID form"},
        {"<Installation><SettingsKey>", "The installation settings are not XML"},
        {"<Other/>", "The settings key is missing or not in GUID form"},
        {std::string(good).replace(good.find("{0123"), 1, "("),
         "The settings key is missing or not in GUID form"},
        {std::string(good).replace(good.find("-3333"), 1, "_"),
         "The security key is missing or not in GUID form"},
        {std::string(good).replace(good.find("<Administrator>a</Administrator>"), 32, ""),
         "The initial administrator password is missing"},
        {std::string(good).replace(good.find("<Operator></Operator>"), 21, ""),
         "The initial operator password is missing"},
    };
    TempDir dir;
    const std::string path = dir.File("install.xml");
    for (const Case& c : cases) {
        WriteWholeFile(path, c.content);
        try {
            InstallSettings::LoadOrCreate(path);
            // Reached only if the load did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const InstallSettings::Exception& error) {
            EXPECT_STREQ(error.what(), c.error) << c.content;
        }
        EXPECT_EQ(ReadWholeFile(path), c.content);
    }

    WriteWholeFile(path, good);
    const InstallSettings settings = InstallSettings::LoadOrCreate(path);
    EXPECT_EQ(settings.SettingsKeyText(), "{0123ABCD-4567-89ab-CDEF-0123456789AB}");
    EXPECT_EQ(settings.InitialAdministratorPassword(), "a");
    // An empty password element is accepted, whereas the case above without the element is an
    // error.
    EXPECT_EQ(settings.InitialOperatorPassword(), "");
}

TEST(InstallSettings, RecognisesTheRegistryGuidForm) {
    EXPECT_TRUE(InstallSettings::IsGuidText("{8287D703-CF86-4E7A-B1BD-b33e1b2f656d}"));
    // In turn: no braces, one digit short, a letter where the first hyphen belongs, a character
    // that is no hex digit, and empty text.
    for (const char* text :
         {"8287D703-CF86-4E7A-B1BD-B33E1B2F656D", "{8287D703-CF86-4E7A-B1BD-B33E1B2F656}",
          "{8287D703CCF86-4E7A-B1BD-B33E1B2F656D}", "{8287D703-CF86-4E7A-B1BD-B33E1B2F656G}", ""})
        EXPECT_FALSE(InstallSettings::IsGuidText(text)) << text;
    EXPECT_TRUE(InstallSettings::IsGuidText(InstallSettings::NewGuidText()));
}

}  // namespace
