/*
 * Checks how settings values are encrypted into Base32 text and read back, first on XMLSettings
 * with an explicit key, then on XMLGlobal, which needs SetSettingsKeyText before its pass phrases
 * can be written or read. The expected ciphertext comes from the openssl program, so a mistake
 * made alike in writing and reading would still show. Two of the fixture tests save the settings,
 * load them into a second object and search both the file and the captured log for the plain
 * secrets. The last test follows the pass phrases on into the shared ZelKeyStore.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "LogCapture.h"
#include "core/AppFolders.h"
#include "crypto/CQmAESCipher.h"
#include "crypto/ZelKeyStore.h"
#include "settings/Base32.h"
#include "settings/EncryptionKeys.h"
#include "settings/XMLGlobal.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kKeyText = "{0123ABCD-4567-89AB-CDEF-0123456789AB}";
const std::string kOtherKeyText = "{FEDCBA98-7654-3210-FEDC-BA9876543210}";

// The same derived bytes go to XMLSettings and, in hex, to openssl, so that both encrypt under one
// key.
std::string KeyString(const std::string& keyText) {
    return CQmAESCipher().KeyString(keyText);
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char pair[3];
    // The bytes must be unsigned here: a signed 0xC3 would widen to a negative int, print as
    // "ffffffc3" and be cut to "ff" by the three-character buffer.
    for (const unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        text += pair;
    }
    return text;
}

// AES-256-CBC with a zero IV and no padding, by the OpenSSL command line.
std::string OpensslEncrypt(const std::string& keyString, const std::string& plain) {
    TempDir dir;
    WriteWholeFile(dir.File("in"), plain);
    // With -nopad openssl takes only whole 16-byte blocks, so the caller pads the text itself, and
    // the output is as long as the input.
    const std::string command = "openssl enc -aes-256-cbc -nopad -K " + Hex(keyString) +
                                " -iv 00000000000000000000000000000000 -in " + dir.File("in") +
                                " -out " + dir.File("out");
    // A failed run gives an empty string, which the caller's size check reports as "openssl
    // failed".
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadWholeFile(dir.File("out"));
}

struct ProtectCase {
    std::string value;
    size_t storedCharacters;  // Base32 of the value padded to a multiple of 32 bytes
};

TEST(ProtectedValues, RoundTripPaddedToMultiplesOf32Bytes) {
    const std::string key = KeyString(kKeyText);
    // 32 bytes are 256 bits, which take 52 characters of five bits; 33 characters of text are
    // padded to 64 bytes, 512 bits, and so take 103.
    const ProtectCase cases[] = {
        {"", 0},
        {"a", 52},
        {std::string(31, 'x'), 52},
        {std::string(32, 'y'), 52},  // already a multiple: no block added
        {std::string(33, 'z'), 103},
        {"p\xC3\xA4ss phr\xC3\xA4se  with spaces", 52},
    };
    for (const ProtectCase& c : cases) {
        XMLSettings settings;
        settings.PutProtected("Encryption.PassPhrase", c.value, key);
        const std::string stored = settings.GetString("Encryption.PassPhrase", "absent");
        EXPECT_EQ(stored.size(), c.storedCharacters) << c.value;
        // An empty value would be found in every string, so that case looks for the default text
        // instead: finding it would mean the key was never written.
        EXPECT_EQ(stored.find(c.value.empty() ? "absent" : c.value), std::string::npos);
        // Equality also covers the padding: the zero bytes added to fill a block must be gone from
        // what is read.
        EXPECT_EQ(settings.GetProtected("Encryption.PassPhrase", key), c.value);
    }
}

TEST(ProtectedValues, StoredTextIsAes256CbcOfTheZeroPaddedValue) {
    const std::string key = KeyString(kKeyText);
    XMLSettings settings;
    settings.PutProtected("Encryption.PassPhrase", "secret", key);
    const std::vector<uint8_t> decoded = Base32Decode(settings.GetString("Encryption.PassPhrase"));
    // 52 characters carry 260 bits, four more than the ciphertext, and these spill into a 33rd
    // byte. Only the first 32 bytes are compared below.
    ASSERT_EQ(decoded.size(), 33u);
    const std::string expected = OpensslEncrypt(key, "secret" + std::string(26, '\0'));
    ASSERT_EQ(expected.size(), 32u) << "openssl failed";
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 32), expected);
}

TEST(ProtectedValues, ListEntryThatDoesNotDecodeKeepsItsPlaceAsEmpty) {
    const std::string key = KeyString(kKeyText);
    XMLSettings settings;
    settings.PutProtectedList("Decryption.PassPhrases", "PassPhrase", {"one", "two", "three"}, key);
    auto& list = settings.GetTree().get_child("Decryption.PassPhrases");
    auto middle = std::next(list.begin());
    // One bad character fails the decoding of the whole entry. The damage is done in the tree
    // itself, so the entries on either side stay as they were written.
    middle->second.data().replace(0, 1, "U");  // "U" is not in the alphabet
    EXPECT_EQ(settings.GetProtectedList("Decryption.PassPhrases", "PassPhrase", key),
              (std::vector<std::string>{"one", "", "three"}));
    // A single value behaves like a list entry: text that does not decode reads as empty and
    // throws nothing.
    settings.PutString("Encryption.PassPhrase", "not-base32");
    EXPECT_EQ(settings.GetProtected("Encryption.PassPhrase", key), "");
}

class GlobalSettingsTest : public ::testing::Test {
protected:
    LogCapture log;
};

TEST_F(GlobalSettingsTest, PassPhrasesSurviveTheFileOnlyUnderTheSameSettingsKey) {
    const std::string path = GetDataFolder() + "/global.xml";
    {
        // The writing object is gone before the reading one is made, so the values read below can
        // only have come through the file.
        XMLGlobal global;
        global.LoadGlobal();
        EXPECT_EQ(global.Path(), path);
        global.SetSettingsKeyText(kKeyText);
        global.PutEncryptionPassPhrase("current secret");
        global.PutDecryptionPassPhrases({"old secret", "current secret"});
        global.Save();
    }
    const std::string file = ReadWholeFile(path);
    // Both pass phrases contain the word "secret", so one search covers them.
    EXPECT_EQ(file.find("secret"), std::string::npos) << file;

    XMLGlobal global;
    global.Load(path);  // the virtual Load reads nothing
    EXPECT_FALSE(global.IsLoaded());
    global.LoadGlobal();
    global.SetSettingsKeyText(kKeyText);
    EXPECT_EQ(global.ReadEncryptionPassPhrase(), "current secret");
    EXPECT_EQ(global.ReadDecryptionPassPhrases(),
              (std::vector<std::string>{"old secret", "current secret"}));

    // Only the key changes, while the loaded text stays. The test asks just for a different
    // result, whatever the wrong key makes of the bytes.
    global.SetSettingsKeyText(kOtherKeyText);
    EXPECT_NE(global.ReadEncryptionPassPhrase(), "current secret");

    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(GlobalSettingsTest, DatabaseLocationIsSQLiteUnlessSetAndItsPasswordIsKeptProtected) {
    const std::string path = GetDataFolder() + "/global.xml";
    {
        XMLGlobal global;
        global.LoadGlobal();
        global.SetSettingsKeyText(kKeyText);
        // Nothing set: the default file, as before there was a choice.
        const DatabaseLocation unset = global.ReadDatabaseLocation();
        EXPECT_FALSE(unset.IsServer());
        EXPECT_EQ(unset.file, "");

        DatabaseLocation server;
        server.engine = SqlDialect::Engine::kPostgreSQL;
        server.host = "db.example";
        server.port = "5433";
        server.database = "calls";
        server.user = "team";
        server.password = "server secret";
        global.PutDatabaseLocation(server);
        global.Save();
    }
    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(file.find("secret"), std::string::npos) << file;
    // The engine name is stored readable, which also shows that the search above ran over a file
    // that holds the location.
    EXPECT_NE(file.find("PostgreSQL"), std::string::npos) << file;

    XMLGlobal global;
    global.LoadGlobal();
    global.SetSettingsKeyText(kKeyText);
    const DatabaseLocation read = global.ReadDatabaseLocation();
    EXPECT_TRUE(read.IsServer());
    EXPECT_EQ(read.host, "db.example");
    EXPECT_EQ(read.port, "5433");
    EXPECT_EQ(read.database, "calls");
    EXPECT_EQ(read.user, "team");
    EXPECT_EQ(read.password, "server secret");

    // An engine of no known name is not taken for a server.
    global.GetTree().put(XMLGlobal::kDatabaseEngine, "Oracle");
    // Host, user and the rest are still in the tree, so the engine name alone decides the answer.
    EXPECT_FALSE(global.ReadDatabaseLocation().IsServer());
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(GlobalSettingsTest, ReadersCatchAndLogWritersPassErrorsOn) {
    XMLGlobal global;  // no settings key yet
    // "0123" is valid Base32, so the reads below fail for want of a key and not in decoding.
    global.PutString("Encryption.PassPhrase", "0123");
    global.PutList("Decryption.PassPhrases", "PassPhrase", {"0123"});
    EXPECT_EQ(global.ReadEncryptionPassPhrase(), "");
    EXPECT_TRUE(global.ReadDecryptionPassPhrases().empty());
    EXPECT_TRUE(
        log.Has("Settings - Exception 'No settings key' while accessing data for "
                "'Encryption.Passphrase'.\n"));
    // A reader can fall back to an empty result, but a write that failed unnoticed would lose the
    // pass phrase.
    EXPECT_THROW(global.PutEncryptionPassPhrase("x"), std::exception);
    EXPECT_THROW(global.PutDecryptionPassPhrases({"x"}), std::exception);
}

TEST_F(GlobalSettingsTest, InstallsPolicyAndPassPhrasesIntoTheKeyStore) {
    struct Case {
        const char* encryptAll;  // nullptr: key absent
        const char* keepExisting;
        int32_t mode;
    };
    // With encryptAll "true" the expected mode is 3; with "false", keepExisting "true" gives 1 and
    // "false" gives 2. Both keys absent give 0, so an absent key is not the same as "false".
    const Case cases[] = {
        {nullptr, nullptr, 0}, {"true", "false", 3}, {"false", "true", 1}, {"false", "false", 2}};
    for (const Case& c : cases) {
        XMLGlobal global;
        global.SetSettingsKeyText(kKeyText);
        if (c.encryptAll)
            global.PutString("Encryption.Policy.EncryptAll", c.encryptAll);
        if (c.keepExisting)
            global.PutString("Encryption.Policy.KeepExistingPassword", c.keepExisting);
        global.PutEncryptionPassPhrase("now");
        global.PutDecryptionPassPhrases({"before", "now"});

        EXPECT_EQ(InstallKeysFromGlobalSettings(global), c.mode);
        // The store outlives each round of the loop, so installing must replace the keys: if it
        // appended, the second case would find four decryption pass phrases.
        const ZelKeyStore::Snapshot keys = ZelKeyStore::Get().Copy();
        EXPECT_EQ(keys.policyMode, c.mode);
        EXPECT_EQ(keys.encryptionPassPhrase, "now");
        EXPECT_EQ(keys.decryptionPassPhrases, (std::vector<std::string>{"before", "now"}));
    }

    // Nothing configured: empty keys.
    XMLGlobal empty;
    empty.SetSettingsKeyText(kKeyText);
    // The store still holds the keys of the last case, so this also shows that installing empty
    // settings clears them.
    InstallKeysFromGlobalSettings(empty);
    EXPECT_EQ(ZelKeyStore::Get().Copy().encryptionPassPhrase, "");
    EXPECT_TRUE(ZelKeyStore::Get().GetDecryptionPassPhrases().empty());
}

}  // namespace
