// The typed accessors of XMLSettings (protected values live with the cipher code).
#include <charconv>
#include <optional>

#include "Utf8Text.h"
#include "XMLSettings.h"

namespace {

// Empty only when the key is absent. An element without text gives an empty string, which lets
// GetString return it instead of the default.
std::optional<std::string> Text(const XMLSettings::Tree& tree, const std::string& key) {
    if (auto value = tree.get_optional<std::string>(key))
        return *value;
    return std::nullopt;
}

// Accepts the text only when the number fills it and fits the type: "42" gives 42, while " 42",
// "+42", "42px" and an empty text give nothing.
template <typename Integer>
std::optional<Integer> ParseInteger(const std::string& text) {
    Integer value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

}  // namespace

bool XMLSettings::GetBool(const std::string& key, bool defaultValue) const {
    const auto text = Text(m_tree, key);
    if (!text)
        return defaultValue;
    // The match is exact, so "TRUE" or "yes" falls through to the default.
    if (*text == "true" || *text == "1")
        return true;
    if (*text == "false" || *text == "0")
        return false;
    return defaultValue;
}

void XMLSettings::PutBool(const std::string& key, bool value) {
    m_tree.put(key, std::string(value ? "true" : "false"));
}

int XMLSettings::GetInt(const std::string& key, int defaultValue) const {
    const auto text = Text(m_tree, key);
    if (!text)
        return defaultValue;
    // Parsed as int, not narrowed afterwards: "3000000000" gives the default here, while GetInt64
    // returns the number.
    return ParseInteger<int>(*text).value_or(defaultValue);
}

int64_t XMLSettings::GetInt64(const std::string& key, int64_t defaultValue) const {
    const auto text = Text(m_tree, key);
    if (!text)
        return defaultValue;
    return ParseInteger<int64_t>(*text).value_or(defaultValue);
}

void XMLSettings::PutInt(const std::string& key, int64_t value) {
    m_tree.put(key, std::to_string(value));
}

std::string XMLSettings::GetString(const std::string& key, const std::string& defaultValue) const {
    const auto text = Text(m_tree, key);
    // Only stored text is filtered; the default goes back as the caller gave it.
    return text ? DropIllFormedUtf8(*text) : defaultValue;
}

void XMLSettings::PutString(const std::string& key, const std::string& value) {
    m_tree.put(key, DropIllFormedUtf8(value));
}

XMLSettings::Rect XMLSettings::GetRect(const std::string& key, const Rect& defaultValue) const {
    // Boost keeps an element's attributes under a child named "<xmlattr>", so the key "Pos" leads
    // to "Pos.<xmlattr>.left", the left in <Pos left="5"/>.
    const std::string attributes = key + ".<xmlattr>.";
    return Rect{GetInt(attributes + "left", defaultValue.left),
                GetInt(attributes + "top", defaultValue.top),
                GetInt(attributes + "right", defaultValue.right),
                GetInt(attributes + "bottom", defaultValue.bottom)};
}

void XMLSettings::PutRect(const std::string& key, const Rect& rect) {
    // Only these four attributes are put; the element's text and other children stay.
    const std::string attributes = key + ".<xmlattr>.";
    PutInt(attributes + "left", rect.left);
    PutInt(attributes + "top", rect.top);
    PutInt(attributes + "right", rect.right);
    PutInt(attributes + "bottom", rect.bottom);
}

std::vector<std::string> XMLSettings::GetList(const std::string& key,
                                              const std::string& childName) const {
    std::vector<std::string> values;
    // A missing key and an element without matching children both give an empty list.
    const auto node = m_tree.get_child_optional(key);
    if (!node)
        return values;
    for (const auto& [name, child] : *node)
        if (name == childName)
            values.push_back(child.data());
    return values;
}

void XMLSettings::PutList(const std::string& key, const std::string& childName,
                          const std::vector<std::string>& values) {
    // An existing element is reused and keeps its own text; otherwise put_child creates it along
    // with any missing levels.
    auto existing = m_tree.get_child_optional(key);
    Tree& node = existing ? *existing : m_tree.put_child(key, Tree());
    // This clears the attributes as well, since they are held as a child.
    node.erase(node.begin(), node.end());
    // push_back adds a new child each time, where put would overwrite the same one. It also takes
    // childName literally, so a full stop in it would not split into levels.
    for (const std::string& value : values)
        node.push_back({childName, Tree(value)});
}
