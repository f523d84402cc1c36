#pragma once

#include <string>

// The sqlite3 command line's answer to one statement (its errors included), lines joined by
// "\n": a database file read the way anybody outside the program would read it.
std::string Sqlite3(const std::string& file, const std::string& sql);
