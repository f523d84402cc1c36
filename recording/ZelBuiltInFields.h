#pragma once

#include <set>
#include <string>
#include <vector>

// The call fields the call lists offer without any configuration. A key is either a header
// path ("Header.<xmlattr>.caller_id", "Comment") or a pseudo-field in angle or square brackets
// that is computed from the file itself ("<FileName>", "<FileSize>", "[N001]", ...).
struct ZelBuiltInField {
    int textId;  // display text in the string table
    std::string key;
    std::string display;  // LoadString(textId)
};

// The table in display order, built on first use (at start-up).
const std::vector<ZelBuiltInField>& BuiltInCallFields();

// Keys of the fields that the views hide from a user who may not see them.
namespace zel_field {
inline constexpr const char* kDialledNumber = "Header.<xmlattr>.called_party";
inline constexpr const char* kExtension = "Header.<xmlattr>.terminal_id";
inline constexpr const char* kDirection = "Header.<xmlattr>.direction";
inline constexpr const char* kCallerId = "Header.<xmlattr>.caller_id";
inline constexpr const char* kCallTime = "Header.<xmlattr>.time";
inline constexpr const char* kDuration = "Header.<xmlattr>.duration";
inline constexpr const char* kRingTime = "Header.<xmlattr>.ring_time";
inline constexpr const char* kFileName = "<FileName>";
inline constexpr const char* kComment = "Comment";
inline constexpr const char* kBookmarks = "Bookmark";
inline constexpr const char* kScore = "Score";
inline constexpr const char* kSystem = "Header.<xmlattr>.system";
inline constexpr const char* kFullPath = "<FullFileName>";
inline constexpr const char* kFolder = "<FolderName>";
inline constexpr const char* kCreated = "<CreateDate>";
inline constexpr const char* kModified = "<ChangeDate>";
}  // namespace zel_field

// Which built-in fields a person may see, by key. The security layer makes it for the
// logged-in user; the lists, exports, mails and reports take it as given and leave a hidden
// field's values out. A default one sees every field.
class ZelFieldAccess {
public:
    ZelFieldAccess() = default;
    static ZelFieldAccess Only(const std::vector<std::string>& keys) {
        ZelFieldAccess access;
        access.m_all = false;
        access.m_keys.insert(keys.begin(), keys.end());
        return access;
    }

    bool Sees(const std::string& key) const { return m_all || m_keys.count(key) > 0; }

private:
    bool m_all = true;
    std::set<std::string> m_keys;  // without m_all, the fields seen
};
