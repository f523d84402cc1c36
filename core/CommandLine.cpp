/*
 * Turns a command line into words and back, and sorts words into switches and parameters.
 * SplitCommandLine and JoinCommandLine must agree on the quoting rules, or joined words would not
 * split back to the same list. ParseCommandLine asks IsSwitchWord about each word, strips the
 * switch character and hands the word to ParseParam, which updates the result in word order.
 */
#include "core/CommandLine.h"

#include <strings.h>
#include <sys/stat.h>

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Other backslashes stay as they are, so "C:\dir" in quotes keeps its one backslash.
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else if (c == '"') {
                words.push_back(word);  // kept even when empty
                word.clear();
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            // An opening quote also ends the word before it: a"b c"d gives the three words a, b c
            // and d.
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            quoted = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open takes the rest of the line as its word, even when that is empty.
    if (quoted || inWord)
        words.push_back(word);
    return words;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        // Empty words need quotes because the splitter would drop them; a bare word must have no
        // blank or quote that would end it early.
        if (!word.empty() && word.find_first_of(" \t\"\\") == std::string::npos) {
            line += word;
            continue;
        }
        line += '"';
        for (const char c : word) {
            if (c == '"' || c == '\\')
                line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

namespace {
bool Is(const std::string& word, const char* name) {
    return strcasecmp(word.c_str(), name) == 0;
}
}  // namespace

void CommandLineInfo::ParseParam(const std::string& word, bool isSwitch, bool /*isLast*/) {
    if (isSwitch) {
        switches.push_back(word);
        if (Is(word, "Embedding")) {
            embedded = true;
        } else if (Is(word, "Automation")) {
            automation = true;
        } else if (Is(word, "Register") || Is(word, "Regserver")) {
            shellCommand = ShellCommand::Register;
        } else if (Is(word, "Unregister") || Is(word, "Unregserver")) {
            shellCommand = ShellCommand::Unregister;
        }
        return;
    }
    // The first parameter names the file to open; later ones are not used.
    if (fileName.empty()) {
        fileName = word;
        // A Register or Unregister command seen earlier stays in force, though the file name is
        // still kept.
        if (shellCommand == ShellCommand::Nothing || shellCommand == ShellCommand::FileNew)
            shellCommand = ShellCommand::FileOpen;
    }
}

bool IsSwitchWord(const std::string& word) {
    if (word.empty())
        return false;
    // A lone "-" counts too, and reaches ParseParam as a switch with an empty name.
    if (word[0] == '-')
        return true;
    if (word[0] != '/')
        return false;
    // Absolute paths begin with "/" too: a slash word is a switch only when it is one name
    // ("/p", "/unregserver") that is not an existing file.
    struct stat info;
    // The answer depends on the disk: "/p" is a switch until a file of that name exists in the
    // root folder. "/" alone and "/a/b" are parameters whether or not they exist.
    return word.find('/', 1) == std::string::npos && word.size() > 1 &&
           stat(word.c_str(), &info) != 0;
}

CommandLineInfo ParseCommandLine(const std::vector<std::string>& words) {
    CommandLineInfo info;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool isSwitch = IsSwitchWord(word);
        info.ParseParam(isSwitch ? word.substr(1) : word, isSwitch, i + 1 == words.size());
    }
    return info;
}
