/*
 * Redirects the main log for the lifetime of one object and collects its lines in memory. Create
 * it before the calls whose failures LastError should explain. The destructor ends the collecting,
 * disables the log and deletes the folder with its contents.
 */
#include "tools/common/ToolLog.h"

#include <cstdlib>
#include <filesystem>

#include "core/QmLogger.h"

ToolLog::ToolLog() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X characters in place, so on success pattern holds the real folder
    // name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sonnex-tool.XXXXXX";
    if (mkdtemp(pattern.data()))
        m_folder = pattern;
    MainLog()->SetFolder(m_folder.empty() ? std::string("/nonexistent") : m_folder);
    MainLog()->SetLineCallback([this](const std::string& line) { m_lines.push_back(line); });
}

ToolLog::~ToolLog() {
    // The callback holds this object's address, so it must be gone before m_lines is.
    MainLog()->SetLineCallback(nullptr);
    MainLog()->SetEnabled(false);
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

std::string ToolLog::LastError() const {
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
        if (it->find("*** ERROR ***") == std::string::npos)
            continue;
        std::string line = *it;
        // The marker is 9 characters long, so the reason begins at at + 9.
        const size_t at = line.find(". Error: ");
        if (at != std::string::npos)
            line = line.substr(at + 9);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return line;
    }
    return {};
}

void ToolLog::Clear() {
    m_lines.clear();
}
