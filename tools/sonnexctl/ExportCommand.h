#pragma once

#include <string>
#include <vector>

// sonnexctl export FILE... [--filter F] -o DIR [--codec pcm|adpcm|gsm610] [--report text|csv]
//                  [--pass P]... [--pass-file F]
int RunExportCommand(const std::vector<std::string>& args);
