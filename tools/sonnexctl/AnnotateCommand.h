#pragma once

#include <string>
#include <vector>

// sonnexctl annotate FILE [--pass P]... [--pass-file F] [--bookmark NAME:START:END]...
//                        [--comment TEXT] [--log TEXT]... [--important 0|1] [--reencrypt]
// Changes a recording through the program's own save, in one save.
int RunAnnotateCommand(const std::vector<std::string>& args);
