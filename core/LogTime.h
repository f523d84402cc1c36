#pragma once

#include <string>

// "%04d/%02d/%02d %02d:%02d:%02d.%03hd : " in local time: the stamp in front of every log entry
// and every line shown in the output pane.
std::string FormatLogTimestamp();

inline constexpr size_t kLogTimestampLength = 26;
