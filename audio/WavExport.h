#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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
        // The directions the call index keeps for the listed calls, by path: 'I', 'O', or 0
        // for none. A call not in it is classified by the direction rules, as the index would.
        std::unordered_map<std::string, char> indexedDirections;
        // What the user may see of the calls, in the files' names and the report.
        ZelFieldAccess fields;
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

    // As each call of a list is taken up: its position from 1, and the number of calls.
    using Progress = std::function<void(size_t current, size_t total)>;

    explicit WavExport(Options options);

    // The checks made before a file is chosen for one call: the recording opens and holds
    // audio. `call` receives its header.
    Outcome Check(const std::string& source, WavExportCall& call);
    // One call into `target`, which is replaced when it exists. `reason` receives why it was not
    // exported.
    Outcome ExportCall(const std::string& source, const std::string& target,
                       std::string* reason = nullptr);

    // Every recording into `folder`, each under its suggested name made unique so that no file
    // there is overwritten (equal names numbered in list order). A recording that fails is
    // logged and listed with its reason, and the others go on. Then the report, over the calls
    // exported in list order, when one is asked for and a call was exported. Several calls are
    // exported at once, one per processor up to kMaxWorkers; `progress` is called on those threads,
    // one call at a time.
    Result ExportCalls(const std::vector<std::string>& paths, const std::string& folder,
                       const Progress& progress = {});

    // Any thread: an export of several calls stops before its next call.
    void Cancel() { m_cancel = true; }

    static constexpr size_t kMaxWorkers = 4;

private:
    // Lets the calls of a list take their file names in list order, whichever thread comes
    // first.
    class NameTurns {
    public:
        // One call's turn; passed at the latest when it goes, so that no later call waits for
        // ever.
        class Turn {
        public:
            Turn(NameTurns& turns, size_t index) : m_turns(turns), m_index(index) {}
            ~Turn() { Pass(); }
            Turn(const Turn&) = delete;
            Turn& operator=(const Turn&) = delete;
            // Until every earlier call has passed.
            void Wait();
            void Pass();

        private:
            NameTurns& m_turns;
            size_t m_index;
            bool m_waited = false;
            bool m_passed = false;
        };

    private:
        std::mutex m_lock;
        std::condition_variable m_wake;
        size_t m_current = 0;
    };

    // What became of one call of a list.
    struct Listed {
        wav_report::Entry entry;
        bool exported = false;
        std::string failure;  // why not
    };

    void ExportListed(const std::string& source, const std::string& folder, size_t index,
                      NameTurns& turns, Listed& call);
    Outcome ExportOne(const std::string& source, const std::string& target, std::string& reason);
    // Writes the open recording's samples to `target` with the log lines of a finished export;
    // false with the reason when it cannot.
    bool Write(ZelFile& recording, const std::string& source, std::vector<int16_t>& samples,
               const std::string& target, std::string& reason);

    Options m_options;
    std::atomic<bool> m_cancel{false};
    std::mutex m_logLock;  // one export's lines at a time
};
