#pragma once

#include <string>
#include <string_view>

// The text with every ill-formed UTF-8 sequence (stray continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF, cut-off sequences) left out.
std::string DropIllFormedUtf8(std::string_view text);
