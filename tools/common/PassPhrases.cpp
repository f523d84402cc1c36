/*
 * Collects pass phrases from command-line options and files into one list, in the order given.
 * Both functions append, so phrases already in the list stay in front.
 */
#include "tools/common/PassPhrases.h"

#include <fstream>

bool ReadPassPhraseFile(const std::string& path, std::vector<std::string>& passPhrases) {
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            passPhrases.push_back(line);
    }
    return true;
}

PassOption TakePassOption(const std::vector<std::string>& args, size_t& i,
                          std::vector<std::string>& passPhrases) {
    // An option at the very end has no value and is left for the caller to reject.
    if (i + 1 >= args.size())
        return PassOption::kNone;
    if (args[i] == "--pass") {
        // Moves i onto the value, so the caller's own loop increment steps past it.
        passPhrases.push_back(args[++i]);
        return PassOption::kTaken;
    }
    if (args[i] == "--pass-file")
        return ReadPassPhraseFile(args[++i], passPhrases) ? PassOption::kTaken
                                                          : PassOption::kUnreadableFile;
    return PassOption::kNone;
}
