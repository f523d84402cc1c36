#pragma once

#include <string>
#include <vector>

// sonnexctl dialing-plan [--country C] [--prefix P] [--local-length N]: shows the dialing plan
// of the global settings, or changes it as the program's settings page does.
int RunDialingPlanCommand(const std::vector<std::string>& args);
