#include "XMLEncryptedSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "XmlTreeIo.h"
#include "core/DurableFiles.h"
#include "core/QmLogger.h"
#include "crypto/CQmAESCipher.h"
#include "crypto/ZelCryptoConstants.h"

namespace {

constexpr uint32_t kSettingsSegment = zelcrypto::kLegacySegment;

// Zero bytes for a file that does not exist; an existing file that cannot be read is an error,
// never an empty tree that a later save would write over it.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (access(path.c_str(), F_OK) != 0 && errno == ENOENT)
            return {};
        throw XMLSettings::Exception("Can't read file");
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad())
        throw XMLSettings::Exception("Can't read file");
    return bytes;
}

}  // namespace

XMLEncryptedSettings::XMLEncryptedSettings() {
    PutNewSalt();
}

// The clock's tick count, and never the value already there: a file saved again with the same
// content must not give the same ciphertext.
void XMLEncryptedSettings::PutNewSalt() {
    long long ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    const std::string old = m_tree.get<std::string>("salt", "");
    if (old == std::to_string(ticks))
        ++ticks;
    m_tree.put("salt", std::to_string(ticks));
}

void XMLEncryptedSettings::Load(const std::string& path) {
    BeginLoad(path);
    try {
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        CQmAESCipher().DecryptSegments(m_key, zelcrypto::kWriteKeyType, bytes.data(), bytes.size(),
                                       kSettingsSegment);
        const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
        const std::string text(bytes.begin(), end);
        // Every saved file holds XML text; a file that decrypts to nothing was written under
        // another key, and taking it as empty would let the next save replace its content.
        if (text.empty() && !bytes.empty())
            throw Exception("Decryption error");
        if (!text.empty())
            m_tree = XmlTreeIo::Parse(text);
    } catch (const std::exception& error) {
        m_tree.clear();
        MainLog()->Log("XMLEncryptedSettings - *** ERROR *** Error '%s' while loading file '%s'.\n",
                       error.what(), path.c_str());
        throw std::runtime_error(error.what());
    } catch (...) {
        m_tree.clear();
        MainLog()->Log("XMLEncryptedSettings - *** ERROR *** While loading file '%s'.\n",
                       path.c_str());
        throw;
    }
}

void XMLEncryptedSettings::Save(const std::string& path) {
    const std::string target = SavePath(path);
    try {
        PutNewSalt();
        const std::string text = XmlTreeIo::Format(m_tree);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.resize((bytes.size() + 15) / 16 * 16, 0);
        CQmAESCipher().EncryptSegments(m_key, zelcrypto::kWriteKeyType, bytes, kSettingsSegment);
        // A crash mid-save leaves the old users file or the new one, never half of one.
        try {
            durable::ReplaceFile(
                target,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (const durable::Exception& error) {
            throw Exception(error.what());
        }
        MainLog()->Log("XMLEncryptedSettings - Saved file '%s'.\n", target.c_str());
    } catch (const std::exception& error) {
        MainLog()->Log("XMLEncryptedSettings - *** ERROR *** Error '%s' while saving file '%s'.\n",
                       error.what(), target.c_str());
        throw;
    } catch (...) {
        MainLog()->Log("XMLEncryptedSettings - *** ERROR *** While saving file '%s'.\n",
                       target.c_str());
        throw;
    }
}
