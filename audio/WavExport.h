#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/WavExportCall.h"
#include "audio/WavExportReport.h"
#include "codecs/Codec.h"

class ZelFile;

// Turns recordings into ordinary WAV files: one call into a file the user named, or a list of
// calls into a folder with a call-list report. The work of the export commands without their
// windows, on whichever thread calls it. Every export is logged in the main log, the security
// log and the recording's own file log.
class WavExport {
public:
    struct Options {
        uint32_t formatTag = kFormatGSM610;  // see WriteWav
        // The report an export of several calls writes; none when empty.
        std::optional<wav_report::Format> report;
        std::string user;  // the logged-in user, named in the report
    };

    enum class Outcome {
        Exported,
        CannotOpen,  // the recording does not open
        NoAudio,     // it holds no sample
        Failed,      // the WAV file cannot be written
    };

    // A call of a list that was not exported, and why.
    struct Failure {
        std::string path;
        std::string reason;
    };

    struct Result {
        size_t total = 0;
        size_t exported = 0;
        std::vector<Failure> failures;
        bool cancelled = false;  // stopped before the end; no report then
        std::string reportPath;  // empty when none was written
        bool reportFailed = false;
    };

    // After each call of a list is taken up: its position from 1, and the number of calls.
    using Progress = std::function<void(size_t current, size_t total)>;

    explicit WavExport(Options options);

    // The checks made before a file is chosen for one call: the recording opens and holds
    // audio. `call` receives its header.
    Outcome Check(const std::string& source, WavExportCall& call);
    // One call into `target`, which is replaced when it exists.
    Outcome ExportCall(const std::string& source, const std::string& target);

    // Every recording, in order, into `folder`, each under its suggested name made unique so
    // that no file there is overwritten. A recording that fails is logged and listed, and the
    // others go on. Then the report, over every path, when one is asked for.
    Result ExportCalls(const std::vector<std::string>& paths, const std::string& folder,
                       const Progress& progress = {});

    // Any thread: an export of several calls stops before its next call.
    void Cancel() { m_cancel = true; }

private:
    // Writes the open recording's samples to `target` with the log lines of a finished export.
    bool Write(ZelFile& recording, const std::string& source, std::vector<int16_t>& samples,
               const std::string& target);

    Options m_options;
    std::atomic<bool> m_cancel{false};
};
