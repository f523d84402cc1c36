/*
 * Keeps one installation's random secrets in a small XML file that is written once and then only
 * read. LoadOrCreate creates the file if there is none and then reads it back from disk in either
 * case. When two starts race, the one that loses therefore takes the winner's values instead of
 * its own. All random values come from RandomBytes, which throws rather than return fewer bytes
 * than asked.
 */
#include "InstallSettings.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <boost/property_tree/exceptions.hpp>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "XmlTreeIo.h"
#include "core/AppFolders.h"
#include "core/DurableFiles.h"

namespace {

const char* const kSettingsKey = "Installation.SettingsKey";
const char* const kSecurityKey = "Installation.SecurityKey";
const char* const kAdministratorPassword = "Installation.InitialPasswords.Administrator";
const char* const kOperatorPassword = "Installation.InitialPasswords.Operator";

// Letters and digits that cannot be mistaken for one another when read off a screen.
constexpr std::string_view kPasswordAlphabet =
    "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
constexpr size_t kPasswordLength = 20;

std::vector<uint8_t> RandomBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    size_t filled = 0;
    while (filled < count) {
        // One call may deliver fewer bytes than asked, so the loop continues after those already
        // filled. An interrupted call is simply repeated.
        const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InstallSettings::Exception("No random numbers for the installation settings");
        }
        filled += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace

std::string InstallSettings::DefaultPath() {
    return GetConfigurationFolder() + kFileName;
}

bool InstallSettings::IsGuidText(std::string_view text) {
    // 38 is 32 hexadecimal digits, 4 dashes and 2 braces. With the opening brace at index 0, the
    // first group fills 1 to 8, which puts the first dash at 9.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::string InstallSettings::NewGuidText() {
    static const char kDigits[] = "0123456789ABCDEF";
    const std::vector<uint8_t> bytes = RandomBytes(16);
    std::string text = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each byte gives two digits, so dashes before bytes 4, 6, 8 and 10 form groups of 8, 4,
        // 4, 4 and 12, the form IsGuidText demands when the file is read back.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text + "}";
}

std::string InstallSettings::NewPassword() {
    // Bytes beyond the largest multiple of the alphabet size are skipped, so that every
    // character is equally likely.
    const size_t limit = 256 - 256 % kPasswordAlphabet.size();
    std::string password;
    while (password.size() < kPasswordLength) {
        // Dropped bytes can leave a batch short; another is then drawn, and its surplus is ignored
        // once the length is reached.
        for (const uint8_t byte : RandomBytes(kPasswordLength)) {
            if (byte < limit && password.size() < kPasswordLength)
                password += kPasswordAlphabet[byte % kPasswordAlphabet.size()];
        }
    }
    return password;
}

InstallSettings InstallSettings::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("Can't open the installation settings");
    std::ostringstream text;
    text << in.rdbuf();
    XmlTreeIo::Tree tree;
    try {
        tree = XmlTreeIo::Parse(text.str());
    } catch (const boost::property_tree::ptree_error&) {
        throw Exception("The installation settings are not XML");
    }

    InstallSettings settings;
    // The empty default fails the GUID check, so a missing key and a malformed one end in the same
    // exception.
    settings.m_settingsKey = tree.get<std::string>(kSettingsKey, "");
    if (!IsGuidText(settings.m_settingsKey))
        throw Exception("The settings key is missing or not in GUID form");
    settings.m_securityKey = tree.get<std::string>(kSecurityKey, "");
    if (!IsGuidText(settings.m_securityKey))
        throw Exception("The security key is missing or not in GUID form");
    // An empty initial password is allowed, as it is for any account; a missing one is not.
    const auto administrator = tree.get_optional<std::string>(kAdministratorPassword);
    if (!administrator)
        throw Exception("The initial administrator password is missing");
    const auto user = tree.get_optional<std::string>(kOperatorPassword);
    if (!user)
        throw Exception("The initial operator password is missing");
    settings.m_administratorPassword = *administrator;
    settings.m_operatorPassword = *user;
    return settings;
}

bool InstallSettings::Create(const std::string& path) {
    XmlTreeIo::Tree tree;
    tree.put(kSettingsKey, NewGuidText());
    tree.put(kSecurityKey, NewGuidText());
    tree.put(kAdministratorPassword, NewPassword());
    tree.put(kOperatorPassword, NewPassword());
    const std::string text = XmlTreeIo::Format(tree);

    // Written in full under a private temporary name and then linked into place, so that a
    // crash never leaves half a file and a file made meanwhile by another start is never
    // replaced.
    std::string temporary = path + ".XXXXXX";
    // Replaces the X characters in the string with a unique ending. The temporary name lies in the
    // target's own folder because link cannot cross file systems.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        throw Exception("Can't create the installation settings");
    // The contents must reach the disk before the final name exists, or a crash could leave that
    // name on an incomplete file.
    const bool written = durable::WriteAll(fd, text) && fsync(fd) == 0;
    close(fd);
    // Unlike rename, link fails with EEXIST when the target exists, which is what protects a file
    // from another start.
    const bool linked = written && link(temporary.c_str(), path.c_str()) == 0;
    // errno must be read before unlink, which may overwrite it.
    const bool existed = written && !linked && errno == EEXIST;
    // Removes only the temporary name; after a successful link the data lives on under the final
    // path.
    unlink(temporary.c_str());
    if (!linked && !existed)
        throw Exception("Can't create the installation settings");
    durable::SyncFolderOf(path);
    return linked;
}

InstallSettings InstallSettings::LoadOrCreate(const std::string& path) {
    bool created = false;
    // Only a file that does not exist leads to creation. Any other error, such as a folder without
    // access, goes on to Read.
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        created = Create(path);
    }
    InstallSettings settings = Read(path);
    settings.m_created = created;
    return settings;
}
