#pragma once

#include <string>
#include <vector>

// Appends the pass phrases of a file, one per line (empty lines skipped, CR LF accepted), so
// they stay out of the process list. False when the file cannot be read.
bool ReadPassPhraseFile(const std::string& path, std::vector<std::string>& passPhrases);
