#pragma once

#include <string>
#include <vector>

// sonnexctl list [--filter FILE.xml] [--folder DIR] [--from T --to T] [--sort COLUMN] [--desc]
//                [--limit N] [--offset N] [--csv]
int RunListCommand(const std::vector<std::string>& args);
