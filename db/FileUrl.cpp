/*
 * Builds a file URL byte by byte from the normalised path; an empty path gives an empty URL.
 */
#include "db/FileUrl.h"

#include "core/AppFolders.h"

std::string PathToFileUrl(const std::string& path) {
    if (path.empty())
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so that byte 0xC3 indexes digits 12 and 3 and gives "%C3"; a negative value would
    // index outside kHex.
    for (unsigned char c : NormalisePath(path)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}
