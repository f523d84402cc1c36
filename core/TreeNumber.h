#pragma once

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace tree_number {

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a whole text as a decimal integer exactly as the property tree's stream translator does
// in the "C" locale: white space around it, a sign ("-" also for unsigned types, which wrap as
// the stream does), at least one digit, nothing else; a value out of range fails.
template <typename T>
bool Parse(std::string_view text, T& value) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using Unsigned = std::make_unsigned_t<T>;
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The largest magnitude the type takes with this sign.
    Unsigned most = static_cast<Unsigned>(std::numeric_limits<T>::max());
    if constexpr (std::is_signed_v<T>) {
        if (negative)
            most = static_cast<Unsigned>(most + 1);
    }
    Unsigned magnitude = 0;
    const size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<Unsigned>(text[i] - '0');
        if (magnitude > (most - digit) / 10)
            return false;
        magnitude = static_cast<Unsigned>(magnitude * 10 + digit);
    }
    if (i == digits)
        return false;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i != text.size())
        return false;
    value = static_cast<T>(negative ? static_cast<Unsigned>(0 - magnitude) : magnitude);
    return true;
}

// tree.get<T>(path, fallback) for integers, without the stream and locale the tree's translator
// builds for every value read: that was a large part of reading a recording's header.
template <typename T, typename Tree>
T Get(const Tree& tree, const typename Tree::path_type& path, T fallback) {
    const auto child = tree.get_child_optional(path);
    T value{};
    return child && Parse(child->data(), value) ? value : fallback;
}

}  // namespace tree_number
