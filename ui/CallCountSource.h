#pragma once

// Implemented by list windows that can tell the status bar how many calls they show.
class CallCountSource {
public:
    virtual ~CallCountSource() = default;
    virtual int TotalCallCount() const = 0;
    virtual int SelectedCallCount() const = 0;
};
