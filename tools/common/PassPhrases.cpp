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
