#pragma once

#include <string>
#include <vector>

// sonnexctl report-db [--filter FILE.xml] -o FILE.db
int RunReportDbCommand(const std::vector<std::string>& args);
