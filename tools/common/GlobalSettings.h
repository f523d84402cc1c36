#pragma once

#include <string>

class XMLGlobal;

// Loads the program's "global.xml" under the installation's settings key, as the program does.
// False with the reason when the installation settings cannot be used.
bool LoadProgramGlobalSettings(XMLGlobal& global, std::string& message);
