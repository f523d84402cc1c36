#pragma once

#include <string>
#include <vector>

// Appends the pass phrases of a file, one per line (empty lines skipped, CR LF accepted), so
// they stay out of the process list. False when the file cannot be read.
bool ReadPassPhraseFile(const std::string& path, std::vector<std::string>& passPhrases);

// "--pass P" and "--pass-file F", as every command that opens recordings takes them.
enum class PassOption {
    kNone,            // args[i] is neither (or lacks its value)
    kTaken,           // appended; i is at the value
    kUnreadableFile,  // the file named cannot be read
};
inline constexpr const char* kUnreadablePassFile = "cannot read the pass phrase file";

PassOption TakePassOption(const std::vector<std::string>& args, size_t& i,
                          std::vector<std::string>& passPhrases);
