#pragma once

#include <string>
#include <vector>

// The report database of the calls a filter file selects (none: every call), limited to the
// folders given (and their subfolders) when there are any, built into the new file `output`.
// Returns its connection string; empty with the message to show (without the "sonnexctl: "
// prefix) when it cannot be built.
std::string BuildReportDatabase(const std::string& filterFile,
                                const std::vector<std::string>& folders, const std::string& output,
                                std::string& message);

// sonnexctl report-db [--filter FILE.xml] -o FILE.db
int RunReportDbCommand(const std::vector<std::string>& args);
