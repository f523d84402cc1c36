#pragma once

#include <string>
#include <vector>

// sonnexctl index --folder DIR [--folder DIR]... [--watch] [--pass P]... [--pass-file F]
int RunIndexCommand(const std::vector<std::string>& args);
