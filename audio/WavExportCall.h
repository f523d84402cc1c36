#pragma once

#include <cstdint>
#include <string>

#include "recording/ZelBuiltInFields.h"

class ZelFile;

// What an export takes from a call's header: the parts of the exported file's name and of the
// call-list report. A default object stands for a recording that could not be read.
struct WavExportCall {
    std::string terminalId;
    std::string callerId;
    int64_t startTime = 0;  // seconds since 1970
    uint32_t duration = 0;  // seconds
    bool outgoing = false;  // neither when the direction is unknown
    bool incoming = false;
    bool silenced = false;
    bool durationShown = true;

    // The direction is the one the call index gives such a call (the process-wide direction
    // rules), not the header's own direction field, so that the call-list report agrees with
    // the lists.
    static WavExportCall FromRecording(const ZelFile& file);
    // Empties what the user may not see: the extension, the caller id, the direction and the
    // duration, in the file's name and the call list alike.
    void Withhold(const ZelFieldAccess& fields);
};

// "Ext" + terminal + " - " + caller id (or "unknown caller") + " - " + the start as
// ExportTimeText + ".wav". The header's texts cannot reach outside the folder: a "/" or a
// control character in them becomes "_".
std::string SuggestedWavName(const WavExportCall& call);

// A time in local time as "%Y-%b-%d-%H.%M.%S", the month abbreviated in the locale's language.
std::string ExportTimeText(int64_t time);
