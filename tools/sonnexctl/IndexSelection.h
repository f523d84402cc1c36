#pragma once

#include <memory>
#include <string>

#include "index/ZelCallsDatabase.h"
#include "index/ZelSQLFilter.h"

class ToolLog;

// The program's call index (its database setting) with a filter over it, as the list windows build
// their lists. The filter goes first: it drops its table on the index's connection.
struct IndexSelection {
    ZelCallsDatabase db;
    std::unique_ptr<ZelSQLFilter> filter;
    std::string name;  // the filter file's list name, if it gives one

    // Opens the index and loads the filter file (none: every call). False with the message to
    // show, without the "sonnexctl: " prefix; `log` gives the reasons.
    bool Open(const std::string& filterFile, const ToolLog& log, std::string& message);
};
