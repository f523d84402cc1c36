/*
 * Keeps a copy of each line the main log passes to its callback, so that tests can search the
 * lines under a lock.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/QmLogger.h"

// Collects the main log's messages while it lives.
class LogCapture {
public:
    LogCapture() {
        MainLog()->SetLineCallback([this](const std::string& line) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(line);
        });
    }
    // The callback holds this object's address, so it is removed before the members it writes to
    // are destroyed.
    ~LogCapture() { MainLog()->SetLineCallback(nullptr); }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    bool Has(const std::string& line) const {
        // Searches a copy; the mutex is not recursive and Lines already takes it.
        for (const std::string& entry : Lines())
            if (entry == line)
                return true;
        return false;
    }
    bool AnyContains(const std::string& text) const {
        for (const std::string& entry : Lines())
            if (entry.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};
