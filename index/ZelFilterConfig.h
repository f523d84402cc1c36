#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/QmException.h"

// Which calls a call list shows, and its XML file (root "ZelFilter"). Every criterion has an
// "any" value that leaves it out: empty texts and lists, -1, or 0 for the direction and the
// time frame type.
class ZelFilterConfig {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    enum : int { kAnyDirection = 0, kIncoming = 1, kOutgoing = 2 };
    // Time frame types run from 0 (none) to this one (the day of the stored start).
    static constexpr int kLastTimeFrameType = 13;

    // The display name; a list made from the filter takes it as its title. Not stored in the
    // file and kept by Clear.
    std::string name;

    std::vector<std::string> folders;
    bool recursive = false;
    std::string fileMask;
    int callDirection = kAnyDirection;

    // Types 1-9 are relative to now, 10-13 use the stored instants (seconds since 1970).
    int timeFrameType = 0;
    int64_t timeFrameFrom = -1;
    int64_t timeFrameTo = -1;

    std::vector<std::string> exactExtensions;
    std::string extensionMask;
    std::string callerIdMatch;
    std::string callerIdMask;
    std::string dialledIdMatch;
    std::string dialledIdMask;

    // Seconds; -1 not set.
    int32_t ringTimeMin = -1;
    int32_t ringTimeMax = -1;
    int32_t durationMin = -1;
    int32_t durationMax = -1;

    // -1 any, 0 false, 1 true.
    int important = -1;
    int encrypted = -1;
    int hasError = -1;
    int hasNotes = -1;
    int hasComment = -1;
    int silenced = -1;

    // Recording paths.
    std::vector<std::string> fileList;

    // Every field but the name back to "any".
    void Clear();

    // Never throw: failures are logged and give false.
    bool Save(const std::string& path) const;
    bool Load(const std::string& path);
};
