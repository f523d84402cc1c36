#pragma once

#include <string>

// A JSON string literal. Bytes that are not well-formed UTF-8 become U+FFFD, so the output is
// valid JSON whatever a recording holds.
std::string JsonString(const std::string& text);
