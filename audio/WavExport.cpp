#include "audio/WavExport.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>

#include "audio/ExportFile.h"
#include "audio/WavWriter.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelFileLog.h"

namespace {

bool OpenRecording(ZelFile& recording, const std::string& path) {
    try {
        return recording.Open(path);
    } catch (const std::exception&) {
        return false;  // the recording layer logged why
    }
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

WavExport::WavExport(Options options) : m_options(std::move(options)) {}

WavExport::Outcome WavExport::Check(const std::string& source, WavExportCall& call) {
    ZelFile recording;
    if (!OpenRecording(recording, source)) {
        MainLog()->Log("WavExport - Can't open file %s. Operation aborted.\n", source.c_str());
        return Outcome::CannotOpen;
    }
    call = WavExportCall::FromRecording(recording);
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

WavExport::Outcome WavExport::ExportCall(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (std::filesystem::equivalent(source, target, ec)) {
        // Chosen by hand: the recording itself is never replaced by its export.
        MainLog()->Log("WavExport - Exporting file %s to %s....\n", source.c_str(), target.c_str());
        MainLog()->Log("WavExport - failed.\n");
        return Outcome::Failed;
    }
    ZelFile recording;
    if (!OpenRecording(recording, source)) {
        MainLog()->Log("WavExport - Can't open file %s. Operation aborted.\n", source.c_str());
        return Outcome::CannotOpen;
    }
    std::vector<int16_t> samples;
    if (!ReadSamples(recording, samples) || samples.empty()) {
        MainLog()->Log("WavExport - File %s has no audio. Operation aborted.\n", source.c_str());
        recording.Close(false);
        return Outcome::NoAudio;
    }
    const bool written = Write(recording, source, samples, target);
    recording.Close(false);
    return written ? Outcome::Exported : Outcome::Failed;
}

bool WavExport::Write(ZelFile& recording, const std::string& source, std::vector<int16_t>& samples,
                      const std::string& target) {
    MainLog()->Log("WavExport - Exporting file %s to %s....\n", source.c_str(), target.c_str());
    if (!WriteWav(samples.data(), samples.size(), m_options.formatTag, target)) {
        MainLog()->Log("WavExport - failed.\n");
        return false;
    }
    // An hour of samples is tens of megabytes: gone before the recording is saved.
    std::vector<int16_t>().swap(samples);
    LogSecurity("WavExport - Exported file %s as %s.\n", source.c_str(), target.c_str());
    MainLog()->Log("WavExport - done.\n");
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
    Result result;
    result.total = paths.size();
    std::vector<wav_report::Entry> entries;
    entries.reserve(paths.size());
    MainLog()->Log("WavExport - Exporting %zu calls to %s...\n", paths.size(), folder.c_str());
    for (size_t i = 0; i < paths.size(); ++i) {
        if (m_cancel) {
            result.cancelled = true;
            MainLog()->Log("WavExport - Cancelled before call %zu of %zu.\n", i + 1, paths.size());
            break;
        }
        if (progress)
            progress(i + 1, paths.size());
        const std::string& source = paths[i];
        wav_report::Entry& entry = entries.emplace_back();
        entry.fileName = SuggestedWavName(entry.call);  // an empty header's, until one is read

        ZelFile recording;
        if (!OpenRecording(recording, source)) {
            MainLog()->Log("WavExport - *** ERROR *** Can't open file %s. It is not exported.\n",
                           source.c_str());
            result.failures.push_back({source, "the recording cannot be opened"});
            continue;
        }
        entry.call = WavExportCall::FromRecording(recording);
        entry.fileName = SuggestedWavName(entry.call);
        std::vector<int16_t> samples;
        if (!ReadSamples(recording, samples)) {
            MainLog()->Log(
                "WavExport - *** ERROR *** Can't read the audio of file %s. It is not exported.\n",
                source.c_str());
            result.failures.push_back({source, "its audio cannot be read"});
            recording.Close(false);
            continue;
        }
        if (samples.empty())
            samples.assign(1, 0);  // a call without audio still gets its file

        const std::string target = export_file::CreateUnique(folder, entry.fileName);
        if (target.empty()) {
            MainLog()->Log(
                "WavExport - *** ERROR *** Can't create file %s/%s. %s is not exported.\n",
                folder.c_str(), entry.fileName.c_str(), source.c_str());
            result.failures.push_back({source, "the WAV file cannot be created"});
            recording.Close(false);
            continue;
        }
        entry.fileName = FileName(target);
        if (Write(recording, source, samples, target)) {
            ++result.exported;
        } else {
            std::remove(target.c_str());
            result.failures.push_back({source, "the WAV file cannot be written"});
        }
        recording.Close(false);
    }

    if (!result.cancelled && m_options.report) {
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
