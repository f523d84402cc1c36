/*
 * Joins the address and undefined-behaviour reports that carry this process's id in their file
 * names; a file that does not exist adds nothing.
 */
#include "tests/support/SanitizerReports.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string SanitizerReports() {
    const char* root = std::getenv("SONNEX_DATA_ROOT");
    if (!root)
        return {};
    std::string text;
    for (const char* name : {"sanitizer-asan", "sanitizer-ubsan"}) {
        std::ifstream in(std::string(root) + "/" + name + "." + std::to_string(getpid()));
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}
