#pragma once

#include <boost/property_tree/ptree.hpp>
#include <string>
#include <string_view>

inline unsigned char AsciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Orders keys ignoring the case of ASCII letters. Boost's own case-insensitive tree asks the
// locale for every character it compares, which made reading headers and settings the largest
// cost of indexing; names in our files are ASCII, and other bytes compare as they are.
struct AsciiLessNoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const unsigned char x = AsciiLower(static_cast<unsigned char>(a[i]));
            const unsigned char y = AsciiLower(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

// Keys AsciiLessNoCase holds equal.
inline bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(static_cast<unsigned char>(a[i])) !=
            AsciiLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A property tree whose node names ignore case.
using CaseInsensitiveTree =
    boost::property_tree::basic_ptree<std::string, std::string, AsciiLessNoCase>;
