#pragma once

#include <string>
#include <vector>

// The recording layer reports its failures in the main log. A tool is not the program: it
// points the main log at a private temporary folder for its run, keeps the lines in memory to
// tell the user, and removes the folder when it ends.
class ToolLog {
public:
    ToolLog();
    ~ToolLog();
    ToolLog(const ToolLog&) = delete;
    ToolLog& operator=(const ToolLog&) = delete;

    // The reason of the last error line ("... Error: <reason>"), else the whole line, without
    // its line feed; empty when there was none.
    std::string LastError() const;
    void Clear();

private:
    std::string m_folder;
    std::vector<std::string> m_lines;
};
