#pragma once

#include <string>

// The program's user-facing texts by number. An unknown number gives an empty text.
std::string LoadString(int id);
bool HasString(int id);
