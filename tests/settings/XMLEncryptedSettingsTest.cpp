/*
 * Checks the settings file that is encrypted as a whole, not value by value. SetKey comes before
 * Load or Save; Save formats the tree as XML, pads it and encrypts it, and Load reverses this. A
 * missing file is a normal start with an empty tree, but content that does not become XML under
 * the key is logged and thrown to the caller. The tests also check that each save changes the
 * salt, and that a failed load leaves the file as it was.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>

#include "LogCapture.h"
#include "crypto/CQmAESCipher.h"
#include "settings/XMLEncryptedSettings.h"
#include "settings/XmlTreeIo.h"
#include "tests/support/TempDir.h"

namespace {

class XMLEncryptedSettingsTest : public ::testing::Test {
protected:
    XMLEncryptedSettingsTest()
        : key(CQmAESCipher().KeyString("{11111111-2222-3333-4444-555555555555}")),
          otherKey(CQmAESCipher().KeyString("{11111111-2222-3333-4444-555555555556}")) {}

    TempDir dir;
    LogCapture log;
    const std::string key;
    const std::string otherKey;
};

TEST_F(XMLEncryptedSettingsTest, WholeFileIsEncryptedAndReadsBack) {
    const std::string path = dir.File("security.cfg");
    XMLEncryptedSettings written;
    written.SetKey(key);
    // The salt is already present before anything is saved, and it consists of decimal digits
    // only.
    const std::string salt = written.GetString("salt");
    EXPECT_FALSE(salt.empty());
    EXPECT_EQ(salt.find_first_not_of("0123456789"), std::string::npos) << salt;
    written.PutString("Users.User.Username", "Sonnex");
    written.PutBool("LoginRequired", true);
    written.Save(path);
    EXPECT_TRUE(log.Has("XMLEncryptedSettings - Saved file '" + path + "'.\n"));

    // The XML text zero-padded to the next multiple of 16, encrypted as a whole.
    const std::string text = XmlTreeIo::Format(written.GetTree());
    const std::string file = ReadWholeFile(path);
    // Rounds up to whole blocks: 100 characters give 115 / 16 = 7 blocks or 112 bytes, while 96
    // stay 96 with no block added. The text is formatted after the save because saving changes the
    // salt, and the tree must match what was written.
    EXPECT_EQ(file.size(), (text.size() + 15) / 16 * 16);
    EXPECT_EQ(file.find("Sonnex"), std::string::npos);
    EXPECT_EQ(file.find("<?xml"), std::string::npos);

    XMLEncryptedSettings read;
    read.SetKey(key);
    read.Load(path);
    EXPECT_TRUE(read.IsLoaded());
    EXPECT_EQ(read.GetString("Users.User.Username"), "Sonnex");
    EXPECT_TRUE(read.GetBool("LoginRequired", false));
    EXPECT_EQ(read.GetString("salt"), written.GetString("salt"));

    // Each save takes a new salt, so the same users never give the same ciphertext twice.
    for (int i = 0; i < 2; ++i) {
        const std::string before = ReadWholeFile(path);
        const std::string oldSalt = read.GetString("salt");
        // Without an argument the save goes back to the path that was loaded.
        read.Save();
        EXPECT_NE(read.GetString("salt"), oldSalt);
        EXPECT_NE(ReadWholeFile(path), before);
    }
    XMLEncryptedSettings again;
    again.SetKey(key);
    again.Load(path);
    EXPECT_EQ(again.GetString("Users.User.Username"), "Sonnex");
    // Shows that the salt of the latest save is the one in the file, not just a value changed in
    // memory.
    EXPECT_EQ(again.GetString("salt"), read.GetString("salt"));
}

TEST_F(XMLEncryptedSettingsTest, MissingFileGivesAnEmptyTree) {
    XMLEncryptedSettings settings;
    settings.SetKey(key);
    EXPECT_NO_THROW(settings.Load(dir.File("security.cfg")));
    EXPECT_TRUE(settings.GetTree().empty());
    // The path is kept although no file was there.
    EXPECT_EQ(settings.Path(), dir.File("security.cfg"));
}

// A file that cannot be read as XML under the key is logged, leaves an empty tree, and reaches
// the owner as a plain standard error with the logged message.
TEST_F(XMLEncryptedSettingsTest, UnreadableContentIsLoggedAndPassedOn) {
    const std::string path = dir.File("security.cfg");
    // Builds files with chosen plain text under a chosen key. The bytes are encrypted in place, so
    // the vector holds the ciphertext when the string is made.
    const auto encryptedUnder = [&](const std::string& keyString, std::string plain) {
        std::vector<uint8_t> bytes(plain.begin(), plain.end());
        CQmAESCipher().EncryptSegments(keyString, 2, bytes, 66560);
        return std::string(bytes.begin(), bytes.end());
    };
    XMLEncryptedSettings saved;
    saved.SetKey(key);
    saved.PutString("Users.User.Username", "Sonnex");
    saved.Save(path);
    const std::string wrongKeyFile = ReadWholeFile(path);

    struct Case {
        const char* name;
        std::string content;
        std::string readKey;
    };
    // The line breaks after the plain XML bring it to 32 bytes, two whole cipher blocks, so its
    // length alone does not give it away as unencrypted.
    const Case cases[] = {
        {"wrong key", wrongKeyFile, otherKey},
        {"plain XML", "<Users><User>x</User></Users>\n\n\n", key},
        {"not XML under the key", encryptedUnder(key, "just text, no markup"), key},
        // Zero bytes at the start: a file written under another key, never an empty tree.
        {"decrypts to nothing", encryptedUnder(key, std::string(16, '\0')), key},
    };
    for (const Case& c : cases) {
        WriteWholeFile(path, c.content);
        XMLEncryptedSettings settings;
        settings.SetKey(c.readKey);
        // The order of the handlers matters: ptree_error derives from std::runtime_error, so the
        // general handler placed first would catch it and hide that a tree error had escaped.
        try {
            settings.Load(path);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const boost::property_tree::ptree_error&) {
            ADD_FAILURE() << c.name << ": passed on as a tree error";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(log.Has("XMLEncryptedSettings - *** ERROR *** Error '" +
                                std::string(error.what()) + "' while loading file '" + path +
                                "'.\n"))
                << c.name;
        }
        // These checks run after each failure: no partly read tree, the path still known, and the
        // file not rewritten.
        EXPECT_TRUE(settings.GetTree().empty()) << c.name;
        EXPECT_EQ(settings.Path(), path);
        EXPECT_EQ(ReadWholeFile(path), c.content) << c.name;
    }
}

TEST_F(XMLEncryptedSettingsTest, SaveFailureIsLoggedAndPassedOn) {
    XMLEncryptedSettings settings;
    settings.SetKey(key);
    const std::string path = dir.File("missing/security.cfg");
    // The parent folder does not exist, and saving does not create it.
    EXPECT_THROW(settings.Save(path), std::exception);
    EXPECT_TRUE(log.AnyContains("XMLEncryptedSettings - *** ERROR *** Error '"));
    EXPECT_TRUE(log.AnyContains("' while saving file '" + path + "'.\n"));
}

}  // namespace
