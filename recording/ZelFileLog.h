#pragma once

#include <chrono>
#include <functional>
#include <string>

class ZelFile;

// The per-recording file log: who did what to a call, kept in its "LOG1" chunk.

// Writes "User '<name>': <text>" into the recording's own log (saving it at once), with audit
// lines in the security and main logs, then tells the user interface. A recording that is not
// open gets only an error line in the main log. True when the entry was added and the recording
// saved with it.
bool LogToFile(ZelFile& file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Called, on the thread that wrote, after a line was added to a recording's log; the output
// pane reloads that log. One callback for the process; an empty one removes it.
using FileLogChangedCallback = std::function<void(const std::string& path)>;
void SetFileLogChangedCallback(FileLogChangedCallback callback);

// The clock that stamps file-log lines; the system clock unless replaced (an empty one restores
// it).
using FileLogClock = std::function<std::chrono::system_clock::time_point()>;
void SetFileLogClock(FileLogClock clock);
// "YYYY/MM/DD hh:mm:ss" in local time, from that clock.
std::string FileLogTimestamp();
