/*
 * Collects the sanitizer reports of the current process by taking the log path from each options
 * variable and reading the file of that name with the process id added.
 */
#include "tests/support/SanitizerReports.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The "log_path=" of a sanitizer's options: where its reports of this process go.
std::string LogPath(const char* variable) {
    const char* options = std::getenv(variable);
    if (!options)
        return {};
    const std::string text = options;
    const size_t at = text.find("log_path=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + 9;
    // Without a later ':' the length is npos - from, still more than what remains, so substr takes
    // the rest.
    return text.substr(from, text.find(':', from) - from);
}

}  // namespace

std::string SanitizerReports() {
    std::string text;
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const std::string path = LogPath(variable);
        if (path.empty())
            continue;
        // A file that does not exist adds nothing.
        std::ifstream in(path + "." + std::to_string(getpid()));
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}
