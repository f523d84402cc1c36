// The player's costs on one hour of audio (28,800,000 samples): the min/max summary made once
// per call, a waveform picture's columns from it (each zoom, scroll or resize), the overlay-only
// repaint of the control (each blink and playback tick) against a full redraw, and the feeding
// of device buffers at each speed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/NullSoundOutput.h"
#include "audio/PlaybackFeed.h"
#include "audio/WaveShape.h"
#include "audio/WaveSummary.h"
#include "audio/panes/AudioPlayerPane.h"
#include "audio/panes/AudioWaveCtrl.h"

namespace {

// Resident memory now, in KiB.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

constexpr int64_t kHourSamples = 28'800'000;

const std::vector<int16_t>& Hour() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(kHourSamples);
        uint32_t seed = 1;
        for (int64_t i = 0; i < kHourSamples; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double speech = 6000 * std::sin(i * 0.031) * std::sin(i * 0.00021);
            s[i] = static_cast<int16_t>(speech + static_cast<int>(seed >> 22) - 512);
        }
        return s;
    }();
    return samples;
}

const std::vector<Bookmark> kBookmarks = {
    {"a", 1'000'000, 9'000'000}, {"b", 3'000'000, 4'000'000}, {"c", 20'000'000, 21'000'000}};

void BM_SummaryOfAnHour(benchmark::State& state) {
    const auto& samples = Hour();
    for (auto _ : state) {
        WaveSummary summary(samples);
        benchmark::DoNotOptimize(summary.Count());
    }
}
BENCHMARK(BM_SummaryOfAnHour)->Unit(benchmark::kMillisecond);

// Columns of the whole hour, and of a ten-second stretch, over a wide control.
void BM_WaveShape(benchmark::State& state) {
    const WaveSummary summary(Hour());
    const WaveView view{kHourSamples / 3, state.range(0)};
    for (auto _ : state) {
        const WaveShape shape = BuildWaveShape(summary, kBookmarks, view, 1600, 200);
        benchmark::DoNotOptimize(shape.strokes.data());
    }
}
BENCHMARK(BM_WaveShape)
    ->Arg(kHourSamples - kHourSamples / 3)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond);

// Every buffer of the hour at 50, 100 and 200 %.
void BM_FeedAnHour(benchmark::State& state) {
    const auto& samples = Hour();
    std::array<int16_t, PlaybackFeed::kBufferSamples> out{};
    int64_t buffers = 0;
    for (auto _ : state) {
        PlaybackFeed::Position position;
        buffers = 0;
        while (PlaybackFeed::Fill(samples, kHourSamples, static_cast<int>(state.range(0)), position,
                                  out) > 0) {
            benchmark::DoNotOptimize(out.data());
            ++buffers;
        }
    }
    state.counters["buffers"] = static_cast<double>(buffers);
}
BENCHMARK(BM_FeedAnHour)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A repaint with only the overlays changed (the cached picture reused), and one after the
// waveform picture went stale (a new size).
void BM_WaveCtrlRepaint(benchmark::State& state) {
    const bool rebuild = state.range(0) != 0;
    AudioWaveCtrl wave;
    wave.resize(1600, 200);
    wave.SetSamples(Hour().data(), kHourSamples);
    wave.SetBookmarks(kBookmarks);
    wave.grab();
    int step = 0;
    for (auto _ : state) {
        wave.SetPlayPosition(++step * 4096);
        if (rebuild)
            wave.resize(1600 - (step & 1), 200);
        wave.grab();
    }
}
BENCHMARK(BM_WaveCtrlRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A recording of one hour in the given format, written once by the zelgen tool of this build.
std::string HourRecording(int format) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hour%1.zel").arg(format));
    if (!QFile::exists(path)) {
        const QString zelgen =
            QCoreApplication::applicationDirPath() + "/../../tools/zelgen/zelgen";
        QProcess::execute(zelgen,
                          {"file", path, "--seconds", "3600", "--format", QString::number(format)});
    }
    return path.toStdString();
}

// What a reviewer waits for on selecting an hour-long call: open, decode, summary, and the
// first picture of the pane at 1920 pixels. Memory is the resident growth over the decoded
// samples (2 bytes each).
void BM_LoadAndFirstPaint(benchmark::State& state) {
    const std::string path = HourRecording(static_cast<int>(state.range(0)));
    AudioPlayerPane::Hooks hooks;
    hooks.device = [] { return std::make_unique<NullSoundOutput>(); };
    AudioPlayerPane pane(nullptr, hooks);
    pane.resize(1920, 240);
    pane.grab();
    const long before = ResidentKiB();
    long peak = 0;
    for (auto _ : state) {
        QSignalSpy loaded(&pane, &AudioPlayerPane::CallLoaded);
        pane.OnCallSelected(QString::fromStdString(path));
        loaded.wait(60000);
        pane.grab();
        peak = std::max(peak, ResidentKiB());
        state.PauseTiming();
        pane.OnCallCleared();
        state.ResumeTiming();
    }
    if (QFile::exists(QString::fromStdString(path)))
        state.counters["mem_x_samples"] =
            static_cast<double>(peak - before) * 1024 / (2.0 * kHourSamples);
}
BENCHMARK(BM_LoadAndFirstPaint)
    ->ArgName("format")
    ->Arg(7)
    ->Arg(17)
    ->Arg(49)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
