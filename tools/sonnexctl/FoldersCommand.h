#pragma once

#include <string>
#include <vector>

// sonnexctl folders [list] | add DIR... | remove DIR...
// The watched folders of the program ("Cache.Folders" in the installation's "global.xml").
int RunFoldersCommand(const std::vector<std::string>& args);
