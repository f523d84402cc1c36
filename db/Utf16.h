#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 for the wide ODBC entry points. Ill-formed sequences and unpaired
// surrogates are dropped, never replaced, so a damaged name still yields readable text.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// The length of the longest prefix of text, at most limit bytes, that does not end inside a
// multi-byte UTF-8 character.
size_t Utf8PrefixLength(std::string_view text, size_t limit);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view text);
