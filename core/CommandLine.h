#pragma once

#include <string>
#include <vector>

// Splits a command line into words: outside quotes, space and tab end a word (empty words are
// dropped) and a double quote starts a quoted word; inside quotes every character but the
// double quote is taken as it is, except that a backslash before a double quote or another
// backslash stands for that character, and the closing quote ends the word even when it is
// empty.
std::vector<std::string> SplitCommandLine(const std::string& text);

// The words as one command line that SplitCommandLine gives back exactly.
std::string JoinCommandLine(const std::vector<std::string>& words);

// What a command line asks for, after the words have been parsed.
struct CommandLineInfo {
    enum class ShellCommand { Nothing, FileNew, FileOpen, Register, Unregister };

    ShellCommand shellCommand = ShellCommand::Nothing;
    std::string fileName;
    bool embedded = false;    // started as an embedded server
    bool automation = false;  // started as an automation server
    std::vector<std::string> switches;

    // One word: a switch (without its leading "-" or "/") or a parameter.
    void ParseParam(const std::string& word, bool isSwitch, bool isLast);
};

// Words beginning with "-" are switches, and so are words of one name beginning with "/" that
// do not name an existing file ("/p"); absolute paths are parameters.
bool IsSwitchWord(const std::string& word);

// Switches are passed on without their first character, the other words as parameters.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& words);
