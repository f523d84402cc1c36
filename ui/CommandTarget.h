#pragma once

// A window that handles commands the main window's ribbon offers while it is the active one
// (the call lists, later the report windows).
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual bool RunCommand(int command) = 0;
    virtual bool IsCommandEnabled(int command) const = 0;
};
