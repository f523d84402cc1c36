#pragma once

#include <string>
#include <vector>

// Runs a tool program and collects what it did. A program still running after ten seconds is
// killed, so a hang shows as a signal instead of stalling the test.
struct ToolResult {
    bool exited = false;  // false: ended by a signal
    int status = -1;      // exit status, or the signal number
    std::string out;
    std::string err;
};

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args);

inline ToolResult Zelgen(const std::vector<std::string>& args) {
    return RunTool(ZELGEN_PATH, args);
}
inline ToolResult Sonnexctl(const std::vector<std::string>& args) {
    return RunTool(SONNEXCTL_PATH, args);
}
