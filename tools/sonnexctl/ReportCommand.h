#pragma once

#include <string>
#include <vector>

// sonnexctl report DEF.rpt [--filter F] [--folder DIR]... -o OUT.pdf
int RunReportCommand(const std::vector<std::string>& args);
