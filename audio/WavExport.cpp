#include "audio/WavExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "audio/ExportFile.h"
#include "audio/WavWriter.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "core/QmThread.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"

namespace {

constexpr size_t kSamplesPerSecond = 8000;

bool OpenRecording(ZelFile& recording, const std::string& path) {
    try {
        return recording.Open(path);
    } catch (const std::exception&) {
        return false;  // the recording layer logged why
    }
}

// Why a recording did not open, as far as the file system tells: the recording layer logs the
// details.
std::string OpenFailure(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return "the recording cannot be opened: there is no such file";
    if (::access(path.c_str(), R_OK) != 0)
        return "the recording cannot be opened: you may not read it";
    return "the recording cannot be opened: it is damaged, or encrypted under a pass phrase that "
           "is not given";
}

// The decoded call; false when its audio is there but cannot be read.
bool ReadSamples(ZelFile& recording, std::vector<int16_t>& samples) {
    samples.clear();
    try {
        if (!recording.FindChunk(zelchunk::kAudio))
            return true;
    } catch (const std::exception&) {
        return false;
    }
    return recording.GetAudio(samples);
}

std::string FileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void WavExport::NameTurns::Turn::Wait() {
    if (m_waited)
        return;
    std::unique_lock lock(m_turns.m_lock);
    m_turns.m_wake.wait(lock, [this] { return m_turns.m_current == m_index; });
    m_waited = true;
}

void WavExport::NameTurns::Turn::Pass() {
    if (m_passed)
        return;
    Wait();
    {
        std::lock_guard lock(m_turns.m_lock);
        ++m_turns.m_current;
    }
    m_turns.m_wake.notify_all();
    m_passed = true;
}

WavExport::WavExport(Options options) : m_options(std::move(options)) {}

WavExport::Outcome WavExport::Check(const std::string& source, WavExportCall& call) {
    ZelFile recording;
    if (!OpenRecording(recording, source)) {
        MainLog()->Log("WavExport - Can't open file %s. Operation aborted.\n", source.c_str());
        return Outcome::CannotOpen;
    }
    call = WavExportCall::FromRecording(recording);
    call.Withhold(m_options.fields);
    // Counted from the audio's size: decoding waits until a file has been chosen.
    uint64_t samples = 0;
    try {
        samples = recording.GetSampleCount();
    } catch (const std::exception&) {
        samples = 0;  // no audio, or a coding this program does not know
    }
    recording.Close(false);
    if (samples == 0) {
        MainLog()->Log("WavExport - File %s has no audio. Operation aborted.\n", source.c_str());
        return Outcome::NoAudio;
    }
    return Outcome::Exported;
}

WavExport::Outcome WavExport::ExportCall(const std::string& source, const std::string& target,
                                         std::string* reason) {
    std::string why;
    const Outcome outcome = ExportOne(source, target, why);
    if (reason)
        *reason = why;
    return outcome;
}

WavExport::Outcome WavExport::ExportOne(const std::string& source, const std::string& target,
                                        std::string& reason) {
    std::error_code ec;
    if (std::filesystem::equivalent(source, target, ec)) {
        // Chosen by hand: the recording itself is never replaced by its export.
        MainLog()->Log("WavExport - Exporting file %s to %s....\n", source.c_str(), target.c_str());
        MainLog()->Log("WavExport - failed.\n");
        reason = "the WAV file would replace the recording itself";
        return Outcome::Failed;
    }
    ZelFile recording;
    if (!OpenRecording(recording, source)) {
        MainLog()->Log("WavExport - Can't open file %s. Operation aborted.\n", source.c_str());
        reason = OpenFailure(source);
        return Outcome::CannotOpen;
    }
    std::vector<int16_t> samples;
    if (!ReadSamples(recording, samples) || samples.empty()) {
        MainLog()->Log("WavExport - File %s has no audio. Operation aborted.\n", source.c_str());
        recording.Close(false);
        reason = "the call contains no audio";
        return Outcome::NoAudio;
    }
    const bool written = Write(recording, source, samples, target, reason);
    recording.Close(false);
    return written ? Outcome::Exported : Outcome::Failed;
}

bool WavExport::Write(ZelFile& recording, const std::string& source, std::vector<int16_t>& samples,
                      const std::string& target, std::string& reason) {
    // Coded first, the slow part, so that calls coded at the same time keep their lines
    // together in the log.
    std::vector<uint8_t> data;
    bool coded = false;
    try {
        coded = EncodeWavData(samples.data(), samples.size(), m_options.formatTag, data);
    } catch (const std::bad_alloc&) {
        coded = false;
    }
    // An hour of samples is tens of megabytes: gone before the file is written.
    std::vector<int16_t>().swap(samples);
    {
        std::lock_guard lock(m_logLock);
        MainLog()->Log("WavExport - Exporting file %s to %s....\n", source.c_str(), target.c_str());
        if (!coded) {
            MainLog()->Log("WavExport - failed.\n");
            reason = "its audio cannot be coded";
            return false;
        }
        errno = 0;
        if (!WriteWavData(m_options.formatTag, data, target)) {
            const int error = errno;
            MainLog()->Log("WavExport - failed.\n");
            reason = "the WAV file cannot be written";
            if (error != 0)
                reason += " (" + std::generic_category().message(error) + ")";
            return false;
        }
        LogSecurity("WavExport - Exported file %s as %s.\n", source.c_str(), target.c_str());
        MainLog()->Log("WavExport - done.\n");
    }
    try {
        LogToFile(recording, "Exported as .wav file");
    } catch (const std::exception& error) {
        // The file is exported; a recording that cannot take the entry does not change that.
        MainLog()->Log("WavExport - ### WARNING ### Could not log the export in file %s: %s\n",
                       source.c_str(), error.what());
    }
    return true;
}

WavExport::Result WavExport::ExportCalls(const std::vector<std::string>& paths,
                                         const std::string& folder, const Progress& progress) {
    MainLog()->Log("WavExport - Exporting %zu calls to %s...\n", paths.size(), folder.c_str());
    std::vector<Listed> calls(paths.size());
    NameTurns turns;
    std::mutex takeLock;
    size_t next = 0;
    // Each worker takes the next call of the list until none is left or the export is
    // cancelled; progress is told as calls are taken, so it counts up in list order.
    auto work = [&] {
        for (;;) {
            size_t index;
            {
                std::lock_guard lock(takeLock);
                if (next == paths.size() || m_cancel)
                    return;
                index = next++;
                if (progress)
                    progress(index + 1, paths.size());
            }
            ExportListed(paths[index], folder, index, turns, calls[index]);
        }
    };
    // Coding is the bulk of the work, and while one call waits for its recording to be saved,
    // another can be coded.
    const size_t workers =
        std::min<size_t>(paths.size(), std::clamp<size_t>(UsableProcessors(), 1, kMaxWorkers));
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads; the work is the same
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();

    Result result;
    result.total = paths.size();
    result.cancelled = next < paths.size();
    if (result.cancelled)
        MainLog()->Log("WavExport - Cancelled before call %zu of %zu.\n", next + 1, paths.size());
    // The call list names the files there are: a call that failed has none.
    std::vector<wav_report::Entry> entries;
    for (size_t i = 0; i < next; ++i) {
        if (calls[i].exported) {
            entries.push_back(calls[i].entry);
            ++result.exported;
        } else {
            result.failures.push_back({paths[i], calls[i].failure});
        }
    }
    if (!result.cancelled && m_options.report && !entries.empty()) {
        result.reportPath = wav_report::Write(*m_options.report, folder, std::time(nullptr),
                                              m_options.user, entries);
        result.reportFailed = result.reportPath.empty();
        if (result.reportFailed)
            MainLog()->Log("WavExport - *** ERROR *** Can't write the call list into %s.\n",
                           folder.c_str());
    }
    MainLog()->Log("WavExport - %zu of %zu calls exported to %s.\n", result.exported, result.total,
                   folder.c_str());
    return result;
}

void WavExport::ExportListed(const std::string& source, const std::string& folder, size_t index,
                             NameTurns& turns, Listed& call) {
    NameTurns::Turn turn(turns, index);
    wav_report::Entry& entry = call.entry;
    try {
        entry.fileName = SuggestedWavName(entry.call);  // an empty header's, until one is read
        ZelFile recording;
        if (!OpenRecording(recording, source)) {
            MainLog()->Log("WavExport - *** ERROR *** Can't open file %s. It is not exported.\n",
                           source.c_str());
            call.failure = OpenFailure(source);
            return;
        }
        entry.call = WavExportCall::FromRecording(recording);
        const auto indexed = m_options.indexedDirections.find(source);
        if (indexed != m_options.indexedDirections.end()) {
            entry.call.incoming = indexed->second == 'I';
            entry.call.outgoing = indexed->second == 'O';
        }
        entry.call.Withhold(m_options.fields);
        entry.fileName = SuggestedWavName(entry.call);
        // Names are taken in list order, so that calls of the same name are numbered as listed.
        turn.Wait();
        const std::string target = export_file::CreateUnique(folder, entry.fileName);
        turn.Pass();
        if (target.empty()) {
            MainLog()->Log(
                "WavExport - *** ERROR *** Can't create file %s/%s. %s is not exported.\n",
                folder.c_str(), entry.fileName.c_str(), source.c_str());
            call.failure = "the WAV file cannot be created";
            return;
        }
        entry.fileName = FileName(target);

        std::vector<int16_t> samples;
        if (!ReadSamples(recording, samples)) {
            MainLog()->Log(
                "WavExport - *** ERROR *** Can't read the audio of file %s. It is not exported.\n",
                source.c_str());
            std::remove(target.c_str());
            call.failure = "its audio cannot be read";
            return;
        }
        // A header without a length: the call list gives the audio's, as the lists do.
        if (entry.call.duration == 0)
            entry.call.duration = static_cast<uint32_t>(samples.size() / kSamplesPerSecond);
        if (samples.empty())
            samples.assign(1, 0);  // a call without audio still gets its file
        call.exported = Write(recording, source, samples, target, call.failure);
        if (!call.exported)
            std::remove(target.c_str());
    } catch (const std::exception& error) {
        MainLog()->Log("WavExport - *** ERROR *** Exporting file %s failed: %s\n", source.c_str(),
                       error.what());
        call.failure = error.what();
    }
}
