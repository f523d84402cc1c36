/*
 * Rewrites text byte by byte for the log. The entry variant sets a closing line end aside, escapes
 * the rest through the same function and puts it back.
 */
#include "core/LogEscape.h"

#include <cstdio>

std::string LogEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

std::string LogEntryEscape(std::string_view entry) {
    // Only the last line end is spared; earlier ones are escaped.
    const bool closed = !entry.empty() && entry.back() == '\n';
    if (closed)
        entry.remove_suffix(1);
    std::string out = LogEscape(entry);
    if (closed)
        out += '\n';
    return out;
}
