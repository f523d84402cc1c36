// The typed accessors of the call header tree.
#include <algorithm>
#include <boost/property_tree/exceptions.hpp>
#include <charconv>

#include "core/QmLogger.h"
#include "recording/ZelFile.h"

namespace {

// Boost's property tree keeps XML attributes under a child of this special name, so appending
// "duration" addresses the duration attribute of the Header element.
const std::string kAttributes = "Header.<xmlattr>.";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Plain decimal with optional surrounding white space; anything else is unreadable.
template <typename T>
bool ParseDecimal(const std::string& text, T& value) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    // std::from_chars takes no leading plus sign, so one is skipped here: " +12 " is trimmed to
    // "+12" and read as 12.
    if (begin < end && text[begin] == '+')
        ++begin;
    T parsed{};
    const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, parsed);
    // The number must fill the whole trimmed text: "12a" fails, and so does 4294967296 for a
    // uint32_t, being out of range. value is written only on success, so the caller's default
    // survives a failure.
    if (begin == end || ec != std::errc() || ptr != text.data() + end)
        return false;
    value = parsed;
    return true;
}

// Bytes from 0x80 up are let through as they are, so UTF-8 names pass without being decoded.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

// Every node of the path must be writable as an XML name: a header written with any other name
// could not be read back, and the whole recording would be lost with it.
void CheckPath(const std::string& path) {
    // Splits at the dots: "Header.Note.Text" is checked as three names. An empty path, a double
    // dot or a dot at the end yields an empty name, which is refused.
    size_t begin = 0;
    while (true) {
        const size_t end = std::min(path.find('.', begin), path.size());
        const std::string name = path.substr(begin, end - begin);
        bool valid = name == "<xmlattr>" || (!name.empty() && IsNameStart(name[0]));
        for (size_t i = 1; valid && name != "<xmlattr>" && i < name.size(); ++i)
            valid = IsNameChar(static_cast<unsigned char>(name[i]));
        if (!valid)
            throw boost::property_tree::ptree_error("invalid node name in " + path);
        if (end == path.size())
            return;
        begin = end + 1;
    }
}

// Writes one value; a tree error is logged and the value dropped. True when written.
bool PutText(ZelHeaderTree& tree, const std::string& path, const std::string& text) {
    // Only property tree errors are caught; others, such as std::bad_alloc, reach the caller. On
    // false the setters leave m_headerDirty alone, so a dropped value does not by itself cause a
    // header write.
    try {
        CheckPath(path);
        tree.put(path, text);
        return true;
    } catch (const boost::property_tree::ptree_error& e) {
        MainLog()->Log("*** ERROR *** ZelFileV6: Ptree error: %s.\n", e.what());
        return false;
    }
}

}  // namespace

// The typed getters call this while already holding m_lock, so the mutex has to be recursive.
// LoadHeader fills the view and empties the tree, so the view must be asked first while it exists.
std::string ZelFile::GetHeaderText(const std::string& path, const std::string& def) const {
    std::lock_guard lock(m_lock);
    if (m_headerView) {
        const uint32_t node = m_headerView->Find(path);
        return node == ZelHeaderView::kNone ? def : m_headerView->Data(node);
    }
    try {
        return m_header.get<std::string>(path, def);
    } catch (const std::exception&) {
        return def;
    }
}

uint32_t ZelFile::GetHeaderU32(const std::string& path, uint32_t def) const {
    std::lock_guard lock(m_lock);
    uint32_t value = def;
    // Empty, malformed and out-of-range text all end as def; ParseDecimal reports them the same
    // way.
    return ParseDecimal(GetHeaderText(path), value) ? value : def;
}

int64_t ZelFile::GetHeaderI64(const std::string& path, int64_t def) const {
    std::lock_guard lock(m_lock);
    int64_t value = def;
    // Signed, so "-5" is a value here, while GetHeaderU32 refuses it and returns its default.
    return ParseDecimal(GetHeaderText(path), value) ? value : def;
}

bool ZelFile::GetHeaderBool(const std::string& path, bool def) const {
    std::lock_guard lock(m_lock);
    const std::string text = GetHeaderText(path);
    // The match is exact, without trimming or case folding: "TRUE" or " 1" falls through to def.
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return def;
}

void ZelFile::SetHeaderText(const std::string& path, const std::string& value) {
    std::lock_guard lock(m_lock);
    // Equal text returns early, so setting the same value again does not mark the header for
    // writing. A missing node counts as equal to empty text, so no empty node is created for it.
    const auto current = HeaderTree().get_optional<std::string>(path);
    if (current ? *current == value : value.empty())
        return;
    if (PutText(HeaderTree(), path, value))
        m_headerDirty = true;
}

void ZelFile::SetHeaderU32(const std::string& path, uint32_t value) {
    std::lock_guard lock(m_lock);
    // The comparison is by number, not by text: a stored "007" set to 7 stays as it is. A missing
    // or unreadable node compares as the getter's default, so setting that default writes nothing.
    if (GetHeaderU32(path) != value && PutText(HeaderTree(), path, std::to_string(value)))
        m_headerDirty = true;
}

void ZelFile::SetHeaderI64(const std::string& path, int64_t value) {
    std::lock_guard lock(m_lock);
    if (GetHeaderI64(path) != value && PutText(HeaderTree(), path, std::to_string(value)))
        m_headerDirty = true;
}

void ZelFile::SetHeaderBool(const std::string& path, bool value) {
    std::lock_guard lock(m_lock);
    // A stored "1" already reads as true and is kept when true is set; a value that is written
    // goes out as the word "true" or "false".
    if (GetHeaderBool(path) != value && PutText(HeaderTree(), path, value ? "true" : "false"))
        m_headerDirty = true;
}

uint32_t ZelFile::GetDuration() const {
    return GetHeaderU32(kAttributes + "duration");
}

void ZelFile::SetDuration(uint32_t seconds) {
    SetHeaderU32(kAttributes + "duration", seconds);
}

uint32_t ZelFile::GetRingTime() const {
    return GetHeaderU32(kAttributes + "ring_time");
}

void ZelFile::SetRingTime(uint32_t seconds) {
    SetHeaderU32(kAttributes + "ring_time", seconds);
}

uint32_t ZelFile::GetCallType() const {
    return GetHeaderU32(kAttributes + "call_type");
}

void ZelFile::SetCallType(uint32_t callType) {
    SetHeaderU32(kAttributes + "call_type", callType);
}

uint32_t ZelFile::GetImportant() const {
    return GetHeaderU32(kAttributes + "important");
}

void ZelFile::SetImportant(uint32_t important) {
    SetHeaderU32(kAttributes + "important", important);
}

std::string ZelFile::GetCallerID() const {
    return GetHeaderText(kAttributes + "caller_id");
}

void ZelFile::SetCallerID(const std::string& callerId) {
    SetHeaderText(kAttributes + "caller_id", callerId);
}

std::string ZelFile::GetCalledParty() const {
    return GetHeaderText(kAttributes + "called_party");
}

void ZelFile::SetCalledParty(const std::string& calledParty) {
    SetHeaderText(kAttributes + "called_party", calledParty);
}

std::string ZelFile::GetTerminalID() const {
    return GetHeaderText(kAttributes + "terminal_id");
}

void ZelFile::SetTerminalID(const std::string& terminalId) {
    SetHeaderText(kAttributes + "terminal_id", terminalId);
}

std::string ZelFile::GetSystem() const {
    return GetHeaderText(kAttributes + "system");
}

void ZelFile::SetSystem(const std::string& system) {
    SetHeaderText(kAttributes + "system", system);
}

// Not the opposite of IsOutgoing: when the direction is some other text, both return false.
bool ZelFile::IsIncoming() const {
    return GetHeaderText(kAttributes + "direction") == "incoming";
}

bool ZelFile::IsOutgoing() const {
    return GetHeaderText(kAttributes + "direction") == "outgoing";
}

void ZelFile::SetIncoming() {
    SetHeaderText(kAttributes + "direction", "incoming");
}

void ZelFile::SetOutgoing() {
    SetHeaderText(kAttributes + "direction", "outgoing");
}

// The stored attribute has the opposite sense: "0" means incomplete, and every other readable
// number, 2 included, means complete. SetIncomplete turns the flag round in the same way.
bool ZelFile::IsIncomplete() const {
    return GetHeaderU32(kAttributes + "complete") == 0;
}

void ZelFile::SetIncomplete(bool incomplete) {
    SetHeaderU32(kAttributes + "complete", incomplete ? 0 : 1);
}

bool ZelFile::IsSilenced() const {
    return GetHeaderBool(kAttributes + "silenced");
}

void ZelFile::SetSilenced(bool silenced) {
    SetHeaderBool(kAttributes + "silenced", silenced);
}

// The comment is a node of its own beside Header, not one of its attributes, so kAttributes is not
// used.
std::string ZelFile::GetComment() const {
    return GetHeaderText("Comment");
}

void ZelFile::SetComment(const std::string& comment) {
    SetHeaderText("Comment", comment);
}
