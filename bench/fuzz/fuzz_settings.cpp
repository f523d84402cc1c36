// A settings file, plain and encrypted, loaded and read through the typed accessors. Each input
// is tried three ways: as a plain file, as an encrypted file as it stands, and encrypted under
// the key first, so that mutations of plain XML seeds also reach the parser behind decryption.
// What was loaded must also be writable as a file that loads again.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "crypto/CQmAESCipher.h"
#include "crypto/ZelCryptoConstants.h"
#include "settings/XMLEncryptedSettings.h"
#include "settings/XMLSettings.h"
#include "settings/XmlTreeIo.h"

namespace {

// The key of the encrypted seeds (bench/fuzz/make-seeds.sh).
const std::string& Key() {
    static const std::string key = CQmAESCipher().KeyString("fuzz-settings");
    return key;
}

void ReadEverything(const XMLSettings& settings) {
    // Names the settings files use, whatever the input holds.
    for (const char* key : {"Settings.Name", "salt", "Settings.Value", "Users.User"}) {
        (void)settings.GetBool(key, false);
        (void)settings.GetInt(key, 0);
        (void)settings.GetInt64(key, 0);
        (void)settings.GetString(key);
        (void)settings.GetRect(key, XMLSettings::Rect{});
        (void)settings.GetList(key, "Item");
        (void)settings.GetProtected(key, Key());
        (void)settings.GetProtectedList(key, "Item", Key());
    }
    // And every element of the first two levels, as a settings dialog lists them.
    for (const auto& [name, child] : settings.GetTree()) {
        (void)settings.GetString(name);
        (void)settings.GetProtected(name, Key());
        for (const auto& [childName, grandChild] : child) {
            const std::string path = name + "." + childName;
            (void)settings.GetInt64(path, 0);
            (void)settings.GetString(path);
            (void)settings.GetProtected(path, Key());
            (void)settings.GetProtectedList(path, "Item", Key());
        }
    }
}

// What a save would write of the loaded tree must load again, or the next start loses it all.
void CheckWritable(const XMLSettings& settings) {
    try {
        (void)XmlTreeIo::Parse(XmlTreeIo::Format(settings.GetTree()));
    } catch (const std::exception&) {
        std::abort();
    }
}

void LoadEncrypted(const std::string& path) {
    XMLEncryptedSettings settings;
    settings.SetKey(Key());
    try {
        settings.Load(path);
    } catch (const std::runtime_error&) {
        return;  // documented: logged and passed on
    }
    ReadEverything(settings);
    CheckWritable(settings);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteInput("input.xml", data, size);
    {
        XMLSettings settings;
        settings.Load(path);
        ReadEverything(settings);
        CheckWritable(settings);
    }
    LoadEncrypted(path);

    std::vector<uint8_t> bytes(data, data + size);
    CQmAESCipher().EncryptSegments(Key(), zelcrypto::kWriteKeyType, bytes,
                                   zelcrypto::kLegacySegment);
    LoadEncrypted(fuzzsupport::WriteInput("input.enc", bytes.data(), bytes.size()));
    return 0;
}
