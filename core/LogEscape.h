#pragma once

#include <string>
#include <string_view>

// Outside text (file names, values, recording fields) made safe for one log line: control
// characters become "\n", "\r", "\t" or "\xHH", so no text can end a line or forge another.
std::string LogEscape(std::string_view text);

// A whole log entry made safe: as LogEscape, but a line end that closes the entry stays.
std::string LogEntryEscape(std::string_view entry);
