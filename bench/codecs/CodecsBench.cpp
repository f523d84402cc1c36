// Decoding one hour of telephone audio (28,800,000 samples) in each coding, against sox
// converting the same coded bytes to raw 16-bit PCM as a whole process (start-up and file
// input/output included, as a user of sox would pay them).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codecs/CodecFactory.h"

namespace {

constexpr uint32_t kHourSamples = 28'800'000;
// Sixty of these minutes make exactly kHourSamples.
constexpr uint32_t kMinuteSamples = 480'000;

// The type strings are also the file types given to sox, so both sides work on the same coding.
// Anything but "al" and "ul" selects GSM.
std::shared_ptr<Codec> MakeCodec(const std::string& type) {
    return CreateCodecForFormat(type == "al"   ? kFormatALaw
                                : type == "ul" ? kFormatMuLaw
                                               : kFormatGSM610);
}

// One minute of speech-like signal coded once, repeated to an hour.
const std::vector<uint8_t>& CodedHour(const std::string& type) {
    // Kept for the whole run, so the two benchmarks of a coding share the same bytes and encoding
    // is done once. References into a std::map stay valid when other types are added.
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto& bytes = cache[type];
    if (!bytes.empty())
        return bytes;
    std::vector<int16_t> minute(kMinuteSamples);
    uint32_t seed = 1;
    for (uint32_t i = 0; i < kMinuteSamples; ++i) {
        // A fixed seed gives the same noise in each run. The top 12 bits less 2048 range from
        // -2048 to 2047, so with the 9000 tone the sum stays within 16 bits.
        seed = seed * 1664525u + 1013904223u;
        const double t = i / 8000.0;
        minute[i] =
            static_cast<int16_t>(9000 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 3 * t) +
                                 int(seed >> 20) - 2048);
    }
    auto codec = MakeCodec(type);
    std::vector<uint8_t> coded(kMinuteSamples);
    // Both counts are passed to Encode, and `m` comes back as the number of bytes written. One
    // byte per sample is room enough for A-law and mu-law; the resize drops what a denser coding
    // leaves unused.
    uint32_t n = kMinuteSamples, m = kMinuteSamples;
    codec->Encode(n, minute.data(), m, coded.data());
    coded.resize(m);
    for (int i = 0; i < 60; ++i)
        bytes.insert(bytes.end(), coded.begin(), coded.end());
    return bytes;
}

void Ours(benchmark::State& state, const std::string& type) {
    const auto& bytes = CodedHour(type);
    std::vector<int16_t> pcm(kHourSamples);
    for (auto _ : state) {
        auto codec = MakeCodec(type);  // a fresh decoder per call, as for each opened recording
        // `m` enters as the room in `pcm` and is compared afterwards with the full hour, so a
        // decoder that stops early fails the benchmark.
        uint32_t n = static_cast<uint32_t>(bytes.size()), m = kHourSamples;
        codec->Decode(n, bytes.data(), m, pcm.data());
        benchmark::DoNotOptimize(pcm.data());
        if (m != kHourSamples)
            state.SkipWithError("short decode");
    }
    // Counts decoded 16-bit output, 57,600,000 bytes per iteration, not coded input. Sox counts
    // the same, so the rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kHourSamples * 2);
}

void Sox(benchmark::State& state, const std::string& type) {
    const auto& bytes = CodedHour(type);
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/sonnex-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string in = std::string(folder) + "/in." + type;
    const std::string out = std::string(folder) + "/out.raw";
    // The temporary stream closes at the end of this statement, so the file is complete before sox
    // reads it.
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string command =
        "sox -D -V1 -t " + type + " -r 8000 -c 1 " + in + " -t s16 -e signed -r 8000 -c 1 " + out;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        // Only the sox process is timed; this value counts because the registrations below use
        // UseManualTime.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rc != 0)
            state.SkipWithError("sox failed (is it installed?)");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHourSamples * 2);
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir removes only an empty folder, so both files have to go first.
    rmdir(folder);
}

}  // namespace

BENCHMARK_CAPTURE(Ours, alaw, std::string("al"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Sox, alaw, std::string("al"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(Ours, mulaw, std::string("ul"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Sox, mulaw, std::string("ul"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(Ours, gsm, std::string("gsm"))->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Sox, gsm, std::string("gsm"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

BENCHMARK_MAIN();
