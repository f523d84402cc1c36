// bench_export [CALLS] [SECONDS] [FORMAT]: exports CALLS recordings (default 1,000) of SECONDS
// seconds each (default 60), coded in FORMAT (default 7, mu-law; 49 for GSM 6.10 recordings),
// to WAV files in each coding, the way "Convert to .wav..." exports a list, and times
// `sox in.wav -e gsm-full-rate out.wav` once per call on the same audio. Prints one line per
// run: wall time, processor time (user and system, also of the sox processes, which a busy
// machine inflates less), and the ratios of sox's times to ours.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/WavExport.h"
#include "audio/WavWriter.h"
#include "codecs/Codec.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "recording/ZelFile.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Processor seconds used so far by this process (its threads) or by its ended children.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Speech-like: drifting tones under a syllable-rate envelope, with a little noise.
std::vector<int16_t> Voice(size_t count) {
    std::vector<int16_t> samples(count);
    uint32_t noise = 12345;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        const double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 3.7 * t);
        const double tone = std::sin(2 * M_PI * (180 + 40 * std::sin(2 * M_PI * 0.5 * t)) * t) +
                            0.5 * std::sin(2 * M_PI * 720 * t) +
                            0.25 * std::sin(2 * M_PI * 1450 * t);
        noise = noise * 1664525u + 1013904223u;
        samples[i] = static_cast<int16_t>(9000 * envelope * tone + (int(noise >> 22) - 512));
    }
    return samples;
}

bool RunSox(const std::string& in, const std::string& out) {
    const char* argv[] = {"sox", in.c_str(), "-e", "gsm-full-rate", out.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t calls = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const size_t seconds = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 60;
    const uint32_t format =
        argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : kFormatMuLaw;
    char pattern[] = "/tmp/bench_export.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    MainLog()->SetFolder(root);
    CQmAppLogs::Get().SecurityLogger().SetFolder(root);

    // Every call holds the same audio; sox codes that audio from a plain WAV file.
    std::printf("making %zu recordings of %zu s (format %u)...\n", calls, seconds, format);
    std::fflush(stdout);
    const std::vector<int16_t> voice = Voice(seconds * 8000);
    std::vector<int16_t> decoded;
    std::vector<std::string> paths;
    fs::create_directory(root + "/rec");
    for (size_t i = 0; i < calls; ++i) {
        ZelFile file;
        const std::string path = root + "/rec/call" + std::to_string(i) + ".zel";
        file.Create(path);
        file.SetFormat(format);
        file.SetTime(1700000000 + static_cast<int64_t>(i) * 97);
        file.SetTerminalID(std::to_string(100 + i % 50));
        file.SetCallerID("555" + std::to_string(i));
        file.SetDuration(static_cast<uint32_t>(seconds));
        if (!file.SetAudio(voice) || !file.Save()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        if (i == 0)
            file.GetAudio(decoded);
        file.Close(false);
        paths.push_back(path);
    }
    const std::string in = root + "/in.wav";
    if (!WriteWav(decoded.data(), decoded.size(), kWavFormatPcm, in)) {
        std::fprintf(stderr, "cannot write %s\n", in.c_str());
        return 1;
    }

    std::printf("%-22s %7s %9s %9s %9s %9s\n", "export", "calls", "wall s", "ms/call", "cpu s",
                "cpu ms/call");
    double soxSeconds = 0, soxCpu = 0;
    {
        const std::string out = root + "/sox";
        fs::create_directory(out);
        const auto start = Clock::now();
        const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
        for (size_t i = 0; i < calls; ++i)
            if (!RunSox(in, out + "/" + std::to_string(i) + ".wav")) {
                std::fprintf(stderr, "sox failed\n");
                return 1;
            }
        soxSeconds = Seconds(Clock::now() - start);
        soxCpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
        std::printf("%-22s %7zu %9.2f %9.2f %9.2f %9.2f\n", "sox -e gsm-full-rate", calls,
                    soxSeconds, 1000 * soxSeconds / calls, soxCpu, 1000 * soxCpu / calls);
        fs::remove_all(out);
    }
    const std::pair<const char*, uint32_t> codings[] = {{"ours PCM", kWavFormatPcm},
                                                        {"ours IMA ADPCM", kFormatIntelADPCM},
                                                        {"ours GSM 6.10", kFormatGSM610}};
    for (const auto& [name, tag] : codings) {
        const std::string out = root + "/out";
        fs::create_directory(out);
        WavExport::Options options;
        options.formatTag = tag;
        options.report = wav_report::Format::Text;
        options.user = "bench";
        WavExport exporter(options);
        const auto start = Clock::now();
        const double cpuBefore = CpuSeconds(RUSAGE_SELF);
        const WavExport::Result result = exporter.ExportCalls(paths, out);
        const double took = Seconds(Clock::now() - start);
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
        if (result.exported != calls) {
            std::fprintf(stderr, "%s: only %zu of %zu exported\n", name, result.exported, calls);
            return 1;
        }
        std::printf("%-22s %7zu %9.2f %9.2f %9.2f %9.2f   sox/ours: wall %.2f, cpu %.2f\n", name,
                    calls, took, 1000 * took / calls, cpu, 1000 * cpu / calls, soxSeconds / took,
                    soxCpu / cpu);
        fs::remove_all(out);
    }
    fs::remove_all(root);
    return 0;
}
