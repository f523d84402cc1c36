#pragma once

#include <string>

// The file URL of a path ("/tmp/a b.db" gives "file:///tmp/a%20b.db"), made absolute first.
// Every byte outside the unreserved URL characters and "/" is percent-escaped, so the result
// can stand in a connection string: ";", "{", "}" and "=" never appear in it unescaped.
std::string PathToFileUrl(const std::string& path);
