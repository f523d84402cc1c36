/*
 * Checks the export of recordings to WAV files, from the byte layout of one file up to whole lists
 * with their call list report. The fixture gives each test a temporary folder, a fixed time zone
 * and locale, and callbacks that collect the lines of the main and security logs. Recordings are
 * made in that folder and exported into a subfolder, so a listing of the subfolder shows exactly
 * what an export left behind. The coded audio is checked against independent decoders: the sox
 * command, libgsm and the program's own IMA ADPCM decoder. The sox test fails where sox is not
 * installed.
 */
#include <gsm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "audio/WavExport.h"
#include "audio/WavExportSettings.h"
#include "audio/WavWriter.h"
#include "codecs/CodecIntelADPCM.h"
#include "core/AppFolders.h"
#include "core/AppLogs.h"
#include "core/QmLogger.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFile.h"
#include "settings/XMLSettings.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using namespace audio_fixture;

// Reads four bytes, low byte first, whatever the host's byte order. Each char goes through uint8_t
// because a signed char of 0xFF would otherwise spread its sign over the upper bits, and the top
// byte is widened before the shift so it cannot run into an int's sign bit. The caller makes sure
// that four bytes are there.
uint32_t U32At(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}
uint16_t U16At(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The "data" chunk of a WAV file, found by walking its chunks (sox adds a "fact" chunk).
std::string DataChunk(const std::string& wav) {
    // Starts at 12, behind "RIFF", the file size and "WAVE". The condition leaves room for a
    // chunk's 8-byte header, so the walk ends before reading past the file.
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = U32At(wav, at + 4);
        if (wav.compare(at, 4, "data") == 0)
            return wav.substr(at + 8, size);
        // Chunks start at even offsets, so an odd one is followed by a pad byte its size does not
        // count: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Takes the bytes in the host's order, as sox writes them for s16. An odd last byte is dropped.
std::vector<int16_t> Samples(const std::string& raw) {
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Makes one shell word of a path. Nothing can be escaped inside single quotes, so a quote in the
// path closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Standard output of a command; the status through `status`.
std::string Shell(const std::string& command, int& status) {
    std::string out;
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // This is the wait status and not the exit code itself, so callers compare it with 0 and
    // nothing else.
    status = pclose(pipe);
    // sox ends its output with a line break, which would spoil the exact comparisons of the
    // callers.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string Soxi(const std::string& flag, const std::string& path) {
    int status = 0;
    const std::string out = Shell("sox --i " + flag + " " + Quoted(path), status);
    EXPECT_EQ(status, 0) << "sox --i " << flag << " " << path;
    return out;
}

// What libgsm makes of 65-byte blocks: each holds a frame of 33 bytes, then one of 32.
std::vector<int16_t> DecodeWav49(const std::string& data) {
    std::unique_ptr<gsm_state, void (*)(gsm_state*)> state(gsm_create(), gsm_destroy);
    int wav49 = 1;
    // Has to be set before the first frame. In this mode the state remembers whether a 33-byte or
    // a 32-byte frame comes next, so one state must decode all blocks in order.
    gsm_option(state.get(), GSM_OPT_WAV49, &wav49);
    std::vector<int16_t> samples;
    gsm_signal frame[160];
    auto* at = reinterpret_cast<gsm_byte*>(const_cast<char*>(data.data()));
    for (size_t block = 0; block < data.size() / 65; ++block)
        for (const int bytes : {33, 32}) {
            // Each frame yields 160 samples, so a block of 65 bytes yields 320.
            EXPECT_EQ(gsm_decode(state.get(), at, frame), 0);
            samples.insert(samples.end(), frame, frame + 160);
            at += bytes;
        }
    return samples;
}

// Our decoder on 256-byte blocks of the WAV form: the header's sample, then 504 codes.
std::vector<int16_t> DecodeImaWav(const std::string& data) {
    std::vector<int16_t> samples;
    int16_t codes[CodecIntelADPCM::kBlockSamples];
    for (size_t at = 0; at + 256 <= data.size(); at += 256) {
        const auto* block = reinterpret_cast<const uint8_t*>(data.data() + at);
        // The first sample of a block stands uncoded in its header, low byte first. The 252 bytes
        // after the 4-byte header hold two codes each, 504 in all, which makes 505 samples a
        // block.
        samples.push_back(static_cast<int16_t>(block[0] | block[1] << 8));
        CodecIntelADPCM::DecodeBlock(block, codes);
        samples.insert(samples.end(), codes, codes + CodecIntelADPCM::kBlockSamples);
    }
    return samples;
}

// Ratio of the signal's energy to that of the error, in decibels. The coded samples may run on
// past the original, as a filled-up last block does, but must not be shorter. The floor of 1 keeps
// identical samples from dividing by zero.
double SignalToNoiseDb(const std::vector<int16_t>& original, const std::vector<int16_t>& coded) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        signal += double(original[i]) * original[i];
        noise += (double(original[i]) - coded[i]) * (double(original[i]) - coded[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

WavExportCall Call(std::string terminalId, std::string callerId = {}, int64_t startTime = 0,
                   uint32_t duration = 0, char direction = 0, bool silenced = false) {
    WavExportCall call;
    call.terminalId = std::move(terminalId);
    call.callerId = std::move(callerId);
    call.startTime = startTime;
    call.duration = duration;
    call.outgoing = direction == 'O';
    call.incoming = direction == 'I';
    call.silenced = silenced;
    return call;
}

// Returns every entry, so a temporary file left behind by an export shows up in a comparison too.
// The set makes the order of the directory listing irrelevant.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class WavExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Names carry local times with the month in the locale's language.
        setenv("TZ", "UTC", 1);
        // A changed TZ is sure to reach localtime only after tzset.
        tzset();
        std::setlocale(LC_TIME, "C");
        MainLog()->SetFolder(dir.path());
        // The callbacks point into this fixture while the loggers outlive it, so TearDown has to
        // take them away again.
        MainLog()->SetLineCallback([this](const std::string& line) { mainLines.push_back(line); });
        CQmAppLogs::Get().SecurityLogger().SetFolder(dir.path());
        CQmAppLogs::Get().SecurityLogger().SetLineCallback(
            [this](const std::string& line) { securityLines.push_back(line); });
        SetLoggedInUserName("anna");
        std::filesystem::create_directory(out);
    }
    void TearDown() override {
        MainLog()->SetLineCallback(nullptr);
        CQmAppLogs::Get().SecurityLogger().SetLineCallback(nullptr);
        SetLoggedInUserName("");
    }

    // Leaves the field access at its default; the test about hidden fields sets its own.
    static WavExport::Options Options(uint32_t tag,
                                      std::optional<wav_report::Format> report = std::nullopt) {
        WavExport::Options options;
        options.formatTag = tag;
        options.report = report;
        options.user = "anna";
        return options;
    }
    // Compares whole lines, with the module's name in front and the line break at the end.
    bool MainLogged(const std::string& line) const {
        return std::find(mainLines.begin(), mainLines.end(), line) != mainLines.end();
    }

    TempDir dir;
    // Built from dir, so it has to be declared after it.
    const std::string out = dir.File("out");
    std::vector<std::string> mainLines, securityLines;
};

// The RIFF layout of each coding, field by field, from the samples' count alone.
TEST_F(WavExportTest, WriteWavLaysOutEachCodingAsGiven) {
    struct Case {
        uint32_t tag;
        size_t samples;
        size_t fileSize;
        uint32_t fmtSize, bytesPerSecond, blockAlign, bitsPerSample, samplesPerBlock;
    };
    // The sizes follow from the block counts. PCM: 44 + 8000 * 2 = 16044. GSM packs 320 samples
    // into 65 bytes: 8000 / 320 = 25 blocks, and 8000 * 65 / 320 = 1625 bytes a second. IMA ADPCM
    // packs 505 into 256: 8000 / 505 rounds up to 16 blocks, and 8000 * 256 / 505 rounds down to
    // 4055 bytes a second.
    const Case cases[] = {
        {1, 8000, 16044, 16, 16000, 2, 16, 0},
        {49, 8000, 48 + 25 * 65, 20, 1625, 65, 0, 320},
        {49, 321, 48 + 2 * 65, 20, 1625, 65, 0, 320},  // the last block filled up
        {17, 8000, 48 + 16 * 256, 20, 4055, 256, 4, 505},
        {49, 0, 48, 20, 1625, 65, 0, 320},  // no samples: empty data
    };
    const std::vector<int16_t> samples = Voice(8000);
    for (const Case& c : cases) {
        const std::string path = dir.File("layout.wav");
        ASSERT_TRUE(WriteWav(samples.data(), c.samples, c.tag, path)) << c.tag;
        const std::string wav = ReadWholeFile(path);
        ASSERT_EQ(wav.size(), c.fileSize) << c.tag << " " << c.samples;
        // The format chunk's content starts at 20, so the data chunk follows at 20 + 16 = 36 or 20
        // + 20 = 40.
        const size_t data = c.fmtSize == 16 ? 36 : 40;
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own 8-byte header: 16036 for the PCM file of 16044 bytes.
        EXPECT_EQ(U32At(wav, 4), wav.size() - 8);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(U32At(wav, 16), c.fmtSize);
        EXPECT_EQ(U16At(wav, 20), c.tag);
        EXPECT_EQ(U16At(wav, 22), 1);
        EXPECT_EQ(U32At(wav, 24), 8000u);
        EXPECT_EQ(U32At(wav, 28), c.bytesPerSecond);
        EXPECT_EQ(U16At(wav, 32), c.blockAlign);
        EXPECT_EQ(U16At(wav, 34), c.bitsPerSample);
        if (c.fmtSize == 20) {
            // The coded forms carry 2 extra bytes of format data, which hold the samples per
            // block.
            EXPECT_EQ(U16At(wav, 36), 2);
            EXPECT_EQ(U16At(wav, 38), c.samplesPerBlock);
        }
        EXPECT_EQ(wav.substr(data, 4), "data");
        EXPECT_EQ(U32At(wav, data + 4), wav.size() - data - 8);
    }
}

// A refused or failed write leaves the file that was there, and no half-written file beside it.
TEST_F(WavExportTest, WriteWavFailuresLeaveTheTargetAsItWas) {
    const std::string path = out + "/kept.wav";
    WriteWholeFile(path, "earlier export");
    const std::vector<int16_t> samples = Voice(1000);
    EXPECT_FALSE(WriteWav(samples.data(), samples.size(), 6, path));  // no such coding here
    EXPECT_FALSE(WriteWav(samples.data(), 0, 17, path));  // IMA ADPCM of nothing is nothing
    EXPECT_FALSE(WriteWav(samples.data(), samples.size(), 1, out + "/missing/x.wav"));
    EXPECT_EQ(ReadWholeFile(path), "earlier export");
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"kept.wav"}));

    // A write that succeeds does replace the file: WriteWav itself does not protect an existing
    // target. Finding free names is left to ExportCalls.
    ASSERT_TRUE(WriteWav(samples.data(), samples.size(), 1, path));
    EXPECT_EQ(ReadWholeFile(path).size(), 44u + 2000u);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"kept.wav"}));

    // Nor is a recording replaced by its own export when it is the file chosen.
    const std::string recording = dir.File("call.zel");
    WriteCall(recording, samples, {});
    const std::string before = ReadWholeFile(recording);
    // Source and target are the same path, so writing would destroy the only copy of the call.
    EXPECT_EQ(WavExport(Options(1)).ExportCall(recording, recording), WavExport::Outcome::Failed);
    EXPECT_EQ(ReadWholeFile(recording), before);
}

// Each coding as sox reads it: encoding, rate, channels and length, and the samples it decodes
// from our file against the call's own samples (PCM), libgsm's decode of our frames and sox's
// own coding of the same call (GSM 6.10), and our decoder (IMA ADPCM).
TEST_F(WavExportTest, SoxReadsEveryCodingAndDecodesItAsExpected) {
    // Fails instead of skipping, so a machine without sox cannot pass these checks unnoticed.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        FAIL() << "sox is needed for the WAV cross-checks (scripts/install-deps)";
    struct Case {
        uint32_t tag;
        const char* encoding;
        size_t blockSamples;
    };
    const Case cases[] = {{1, "Signed Integer PCM", 1}, {49, "GSM", 320}, {17, "IMA ADPCM", 505}};
    const std::string recording = dir.File("call.zel");
    // 24077 samples are a multiple of neither 320 nor 505, so both block codings have to fill up
    // their last block.
    WriteCall(recording, Voice(3 * 8000 + 77), Header("12", "", 1700000000, 3));
    // The call as the program decodes it: no coding's whole blocks.
    std::vector<int16_t> call;
    {
        // The recording's own coding may already change the samples, so the reference is what
        // ZelFile decodes and not what Voice made.
        ZelFile file;
        ASSERT_TRUE(file.Open(recording));
        ASSERT_TRUE(file.GetAudio(call));
    }
    ASSERT_EQ(call.size(), 3u * 8000 + 77);
    const std::string pcm = dir.File("call.raw");
    // Raw samples have no header, so the sox call further down has to state type, rate and
    // channels.
    WriteWholeFile(pcm, std::string(reinterpret_cast<const char*>(call.data()), call.size() * 2));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string wav = out + "/" + std::to_string(c.tag) + ".wav";
        ASSERT_EQ(WavExport(Options(c.tag)).ExportCall(recording, wav),
                  WavExport::Outcome::Exported);
        // Rounds up to whole blocks: 24077 stays as it is for PCM, becomes 76 * 320 = 24320 for
        // GSM and 48 * 505 = 24240 for IMA ADPCM.
        const size_t length = (call.size() + c.blockSamples - 1) / c.blockSamples * c.blockSamples;
        EXPECT_EQ(Soxi("-e", wav), c.encoding);
        EXPECT_EQ(Soxi("-r", wav), "8000");
        EXPECT_EQ(Soxi("-c", wav), "1");
        EXPECT_EQ(Soxi("-s", wav), std::to_string(length));

        const std::string decoded = dir.File("decoded.raw");
        int status = 0;
        // -D turns off dithering, which could add noise and break the comparisons sample by
        // sample.
        Shell("sox -D " + Quoted(wav) + " -t s16 -e signed " + Quoted(decoded), status);
        ASSERT_EQ(status, 0);
        const std::vector<int16_t> sox = Samples(ReadWholeFile(decoded));
        ASSERT_EQ(sox.size(), length);
        const std::string data = DataChunk(ReadWholeFile(wav));
        if (c.tag == 1) {
            EXPECT_EQ(sox, call);
        } else if (c.tag == 49) {
            EXPECT_EQ(sox, DecodeWav49(data));
            const std::string theirs = dir.File("sox-gsm.wav");
            Shell("sox -D -t s16 -e signed -r 8000 -c 1 " + Quoted(pcm) + " -e gsm-full-rate " +
                      Quoted(theirs),
                  status);
            ASSERT_EQ(status, 0);
            // Both run the reference coder: the same bytes (sox pads an odd chunk by a byte).
            const std::string soxData = DataChunk(ReadWholeFile(theirs));
            // Also guards the mismatch call in the message below, which steps through sox's bytes
            // for the whole length of ours.
            ASSERT_GE(soxData.size(), data.size());
            EXPECT_LE(soxData.size(), data.size() + 1);
            EXPECT_TRUE(soxData.compare(0, data.size(), data) == 0)
                << "first difference at byte "
                << std::mismatch(data.begin(), data.end(), soxData.begin()).first - data.begin();
        } else {
            const std::vector<int16_t> ours = DecodeImaWav(data);
            EXPECT_EQ(sox, ours);
            // The coding is lossy, so closeness is measured: above 20 dB the error has less than a
            // hundredth of the signal's energy. The samples that fill up the last block are left
            // out, as the sum runs over the call's length.
            EXPECT_GT(SignalToNoiseDb(call, ours), 20.0);
        }
    }
}

TEST_F(WavExportTest, SuggestedNamesAndDurationsAsTheyArePrinted) {
    struct NameCase {
        WavExportCall call;
        const char* name;
    };
    // The times are seconds since 1970, shown in UTC because of SetUp: 1393751103 is 2 March 2014,
    // 09:05:03. A missing caller id gets a fixed text, while a missing extension leaves just
    // "Ext". Slashes and the line break each become an underscore.
    const NameCase names[] = {
        {Call("12", "", 1393751103), "Ext12 - unknown caller - 2014-Mar-02-09.05.03.wav"},
        {Call("203", "0044 20 7946", 1700000000),
         "Ext203 - 0044 20 7946 - 2023-Nov-14-22.13.20.wav"},
        {{}, "Ext - unknown caller - 1970-Jan-01-00.00.00.wav"},  // a recording that did not open
        // Header texts never lead out of the folder nor into control characters.
        {Call("../..", "a/b\nc"), "Ext.._.. - a_b_c - 1970-Jan-01-00.00.00.wav"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(SuggestedWavName(c.call), c.name);

    // 3725 is 1 hour, 2 minutes and 5 seconds. Hours are not carried into days and may take more
    // than two digits, as 360000 seconds show.
    const std::pair<uint64_t, const char*> durations[] = {
        {0, "00:00:00"}, {3725, "01:02:05"}, {59, "00:00:59"}, {360000, "100:00:00"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(wav_report::FormatDuration(seconds), text);
}

TEST_F(WavExportTest, ReportsAreWrittenByteForByte) {
    const std::vector<wav_report::Entry> entries = {
        {"Ext12 - 555 - x.wav", Call("012", "555", 0, 65, 'O', true)},
        {"Ext7 - unknown caller - y.wav", Call("7", "", 0, 3660, 'I')},
        {"Ext - unknown caller - 1970-Jan-01-00.00.00.wav", {}},
    };
    // The total adds up 65 + 3660 + 0 = 3725 seconds. The entry of a call without any data still
    // counts as one of the three.
    EXPECT_EQ(wav_report::TextReport("2024-Jan-05-10.20.30", "anna", entries),
              "Call files generated on: 2024-Jan-05-10.20.30\r\n"
              "List compiled by:        anna\r\n"
              "\r\n"
              "Ext12 - 555 - x.wav\r\n"
              "Ext7 - unknown caller - y.wav\r\n"
              "Ext - unknown caller - 1970-Jan-01-00.00.00.wav\r\n"
              "\r\n"
              "Total Calls:    3\r\n"
              "Total Duration: 01:02:05\r\n");
    // Extension and caller id are written as ="012" so that a spreadsheet takes them as text and
    // keeps the leading zero. The total's empty cells keep its duration under the duration column.
    EXPECT_EQ(
        wav_report::CsvReport(entries),
        "\"File Name\",\"Extension\",\"Caller ID\",\"Direction\",\"Silenced\",\"Duration\"\r\n"
        "Ext12 - 555 - x.wav,=\"012\",=\"555\",O,S,00:01:05\r\n"
        "Ext7 - unknown caller - y.wav,=\"7\",=\"\",I,,01:01:00\r\n"
        "Ext - unknown caller - 1970-Jan-01-00.00.00.wav,=\"\",=\"\",,,00:00:00\r\n"
        "Total,3,,,,01:02:05\r\n");

    // A caller id is outside text: it stays text in its own cell, whatever it holds.
    const std::vector<wav_report::Entry> hostile = {
        {"Ext1 - a,b.wav", Call("1", "\"&WEBSERVICE(\"http://x\")&\"")},
        {"Ext2.wav", Call("2", "1,2")},
    };
    const std::string csv = wav_report::CsvReport(hostile);
    // Quotes are doubled twice, first inside the ="..." text and then for the quoted CSV cell, so
    // one quote in the caller id comes out as four. The file name is quoted as well because it
    // holds a comma.
    EXPECT_NE(
        csv.find(
            "\r\n\"Ext1 - a,b.wav\",=\"1\",\"=\"\"\"\"\"\"&WEBSERVICE(\"\"\"\"http://x\"\"\"\")&"
            "\"\"\"\"\"\"\",,,00:00:00\r\n"),
        std::string::npos)
        << csv;
    // The comma forces quotes around the whole cell, which doubles the two quotes of ="1,2".
    EXPECT_NE(csv.find("\r\nExt2.wav,=\"2\",\"=\"\"1,2\"\"\",,,00:00:00\r\n"), std::string::npos)
        << csv;
}

// Three calls, one damaged and one gone: one WAV file, and a call list that names only it; each
// failure carries its reason. Every export is logged.
TEST_F(WavExportTest, AListGoesOnPastCallsThatFailAndNamesOnlyTheFilesWritten) {
    const std::string good = dir.File("good.zel"), bad = dir.File("bad.zel");
    const std::string gone = dir.File("gone.zel");
    WriteCall(good, Voice(8000), Header("12", "555", 1393751103, 61, 'O'));
    WriteWholeFile(bad, "not a recording");

    WavExport exporter(Options(kWavFormatPcm, wav_report::Format::Text));
    std::vector<std::pair<size_t, size_t>> progress;
    // The damaged call comes first, so the good one is exported only if the list goes on after a
    // failure.
    const WavExport::Result result = exporter.ExportCalls(
        {bad, good, gone}, out,
        [&](size_t current, size_t total) { progress.emplace_back(current, total); });

    const std::string wavName = "Ext12 - 555 - 2014-Mar-02-09.05.03.wav";
    EXPECT_EQ(result.total, 3u);
    EXPECT_EQ(result.exported, 1u);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].path, bad);
    EXPECT_EQ(result.failures[0].reason,
              "the recording cannot be opened: it is damaged, or encrypted under a pass phrase "
              "that is not given");
    EXPECT_EQ(result.failures[1].path, gone);
    EXPECT_EQ(result.failures[1].reason, "the recording cannot be opened: there is no such file");
    EXPECT_FALSE(result.cancelled);
    // Progress counts from 1 and is reported for failing calls too.
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(ReadWholeFile(out + "/" + wavName).size(), 16044u);

    ASSERT_FALSE(result.reportPath.empty());
    const std::string reportName = std::filesystem::path(result.reportPath).filename();
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{wavName, reportName}));
    ASSERT_EQ(reportName.rfind("Call List - ", 0), 0u);
    // Cuts the time stamp out of the name: 12 characters of "Call List - " in front and 4 of
    // extension behind. The test cannot know the time beforehand, so it checks that name and
    // content carry the same one.
    const std::string generatedOn = reportName.substr(12, reportName.size() - 12 - 4);
    EXPECT_EQ(ReadWholeFile(result.reportPath),
              "Call files generated on: " + generatedOn +
                  "\r\nList compiled by:        anna\r\n\r\n" + wavName +
                  "\r\n\r\n"
                  "Total Calls:    1\r\nTotal Duration: 00:01:01\r\n");

    EXPECT_TRUE(
        MainLogged("WavExport - *** ERROR *** Can't open file " + bad + ". It is not exported.\n"));
    EXPECT_TRUE(
        MainLogged("WavExport - Exporting file " + good + " to " + out + "/" + wavName + "....\n"));
    EXPECT_TRUE(MainLogged("WavExport - done.\n"));
    EXPECT_NE(std::find(securityLines.begin(), securityLines.end(),
                        "WavExport - Exported file " + good + " as " + out + "/" + wavName + ".\n"),
              securityLines.end());
    EXPECT_NE(FileLog(good).find(" User 'anna': Exported as .wav file\n"), std::string::npos);
    // Searches on from just behind the first entry: one export leaves one entry in the recording's
    // file log.
    EXPECT_EQ(FileLog(good).find("Exported", FileLog(good).find("Exported") + 1),
              std::string::npos);
}

// Calls with the same suggested name, and a file of that name already there: every call gets a
// file of its own and nothing is overwritten. A call without audio still gets its file.
TEST_F(WavExportTest, NoExportOverwritesAFile) {
    const CallHeader header = Header("12", "", 1393751103, 1);
    const std::string first = dir.File("first.zel"), second = dir.File("second.zel");
    WriteCall(first, Voice(800), header);
    WriteCall(second, {}, header);
    const std::string name = "Ext12 - unknown caller - 2014-Mar-02-09.05.03";
    WriteWholeFile(out + "/" + name + ".wav", "someone's file");

    const WavExport::Result result = WavExport(Options(kWavFormatPcm, wav_report::Format::Csv))
                                         .ExportCalls({first, second}, out);
    EXPECT_EQ(result.exported, 2u);
    EXPECT_EQ(ReadWholeFile(out + "/" + name + ".wav"), "someone's file");
    // The plain name is taken by the earlier file, so numbering starts at (1): 44 bytes of header
    // and 800 samples of 2 bytes.
    EXPECT_EQ(ReadWholeFile(out + "/" + name + " (1).wav").size(), 44u + 1600u);
    EXPECT_EQ(ReadWholeFile(out + "/" + name + " (2).wav").size(), 44u + 2u);  // one silent sample
    const std::string csv = ReadWholeFile(result.reportPath);
    // The call without audio is listed with 1 second too: the duration comes from the recording's
    // header, not from the samples written.
    EXPECT_NE(csv.find("\r\n" + name + " (1).wav,=\"12\",=\"\",,,00:00:01\r\n" + name +
                       " (2).wav,=\"12\",=\"\",,,00:00:01\r\nTotal,2,,,,00:00:02\r\n"),
              std::string::npos)
        << csv;
}

// What the exporting user may not see is in neither the files' names nor the call list: its
// cells are empty, and the rest of the line stays in place.
TEST_F(WavExportTest, FieldsTheUserMayNotSeeStayOutOfNamesAndTheCallList) {
    // Two calls with the same header data, so the numbering of equal names is checked with hidden
    // fields as well.
    const std::string source = dir.File("call.zel"), again = dir.File("again.zel");
    for (const std::string& path : {source, again})
        WriteCall(path, Voice(800), Header("4321", "5551234567", 1393751103, 75, 'O'));
    std::vector<std::string> every;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        every.push_back(field.key);
    // Each case hides one field, and the first hides none. A hidden duration also empties the
    // total, which would otherwise give it away; shown, it is 2 * 75 = 150 seconds.
    const struct {
        const char* hidden;
        const char* name;  // of the exported file, without the extension
        const char* line;  // of the CSV call list, after the name
        const char* total;
    } cases[] = {
        // The direction is the one the direction rules give the call, not the header's field.
        {nullptr, "Ext4321 - 5551234567 - 2014-Mar-02-09.05.03",
         ",=\"4321\",=\"5551234567\",I,,00:01:15", "Total,2,,,,00:02:30"},
        {zel_field::kCallerId, "Ext4321 - unknown caller - 2014-Mar-02-09.05.03",
         ",=\"4321\",=\"\",I,,00:01:15", "Total,2,,,,00:02:30"},
        {zel_field::kExtension, "Ext - 5551234567 - 2014-Mar-02-09.05.03",
         ",=\"\",=\"5551234567\",I,,00:01:15", "Total,2,,,,00:02:30"},
        {zel_field::kDirection, "Ext4321 - 5551234567 - 2014-Mar-02-09.05.03",
         ",=\"4321\",=\"5551234567\",,,00:01:15", "Total,2,,,,00:02:30"},
        {zel_field::kDuration, "Ext4321 - 5551234567 - 2014-Mar-02-09.05.03",
         ",=\"4321\",=\"5551234567\",I,,", "Total,2,,,,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden ? c.hidden : "every field");
        // The position in the table names the folder. This needs c to be a reference, as the
        // address of a copy would not lie inside the array.
        const std::string folder = dir.File(std::string("out-") + std::to_string(&c - cases));
        std::filesystem::create_directory(folder);
        WavExport::Options options = Options(kWavFormatPcm, wav_report::Format::Csv);
        std::vector<std::string> seen = every;
        if (c.hidden) {
            // The hidden key has to be among the built-in fields, since erasing at end() is
            // undefined.
            seen.erase(std::find(seen.begin(), seen.end(), c.hidden));
            options.fields = ZelFieldAccess::Only(seen);
        }
        WavExport exporter(options);
        WavExportCall call;
        // Check fills in the call as this user may see it, without being given a target, so the
        // suggested name can be tested before the export.
        ASSERT_EQ(exporter.Check(source, call), WavExport::Outcome::Exported);
        EXPECT_EQ(SuggestedWavName(call), std::string(c.name) + ".wav");
        const WavExport::Result result = exporter.ExportCalls({source, again}, folder);
        ASSERT_EQ(result.exported, 2u);
        const std::string name = c.name;
        EXPECT_EQ(
            FilesIn(folder),
            (std::set<std::string>{name + ".wav", name + " (1).wav",
                                   std::filesystem::path(result.reportPath).filename().string()}));
        EXPECT_EQ(ReadWholeFile(result.reportPath),
                  "\"File Name\",\"Extension\",\"Caller ID\",\"Direction\",\"Silenced\","
                  "\"Duration\"\r\n" +
                      name + ".wav" + c.line + "\r\n" + name + " (1).wav" + c.line + "\r\n" +
                      c.total + "\r\n");
    }
}

// "CRYSTAL" writes no report; a cancelled list stops before its next call and writes none.
TEST_F(WavExportTest, NoReportForCrystalNorAfterCancel) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir.File("call" + std::to_string(i) + ".zel"));
        // The extensions 0, 1 and 2 give each call a name of its own.
        WriteCall(paths.back(), Voice(400), Header(std::to_string(i)));
    }
    XMLSettings config;
    config.PutString(WavExportSettings::kReportFormatKey, "CRYSTAL");
    // No report format comes out of this setting, and the export below is given the same: none.
    ASSERT_FALSE(WavExportSettings::Read(config).Report());
    WavExport::Result result =
        WavExport(Options(kFormatGSM610, std::nullopt)).ExportCalls(paths, out);
    EXPECT_EQ(result.exported, 3u);
    EXPECT_TRUE(result.reportPath.empty());
    EXPECT_EQ(FilesIn(out).size(), 3u);

    const std::string later = dir.File("later");
    std::filesystem::create_directory(later);
    WavExport exporter(Options(kFormatGSM610, wav_report::Format::Text));
    // The callback runs before the call it announces is exported. Cancelling at 2 therefore still
    // lets the second call through and stops the third.
    result = exporter.ExportCalls(paths, later, [&](size_t current, size_t) {
        if (current == 2)
            exporter.Cancel();  // the second call still finishes
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.exported, 2u);
    EXPECT_TRUE(result.reportPath.empty());
    // Two WAV files and nothing else, although a text report was asked for.
    EXPECT_EQ(FilesIn(later).size(), 2u);
}

// Nothing written, nothing listed: a list whose every call fails leaves the folder empty, and a
// call whose file cannot be written says why.
TEST_F(WavExportTest, FailuresWriteNoFileAndCarryTheirReasons) {
    const std::string bad = dir.File("bad.zel"), good = dir.File("good.zel");
    WriteWholeFile(bad, "not a recording");
    WriteCall(good, Voice(800), Header("12"));
    const WavExport::Result result =
        WavExport(Options(kWavFormatPcm, wav_report::Format::Text)).ExportCalls({bad}, out);
    EXPECT_EQ(result.exported, 0u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_TRUE(result.reportPath.empty());
    // Leaving out a report with nothing to list is not counted as a failure to write it.
    EXPECT_FALSE(result.reportFailed);
    EXPECT_TRUE(FilesIn(out).empty());

    WavExport exporter(Options(kWavFormatPcm, std::nullopt));
    // In the first case the target's folder does not exist, and the system's own error text is
    // passed on in brackets. In the second the recording is its own target.
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("no folder/call.wav"),
         "the WAV file cannot be written (No such file or directory)"},
        {good, "the WAV file would replace the recording itself"},
    };
    for (const auto& [target, why] : cases) {
        std::string reason;
        EXPECT_EQ(exporter.ExportCall(good, target, &reason), WavExport::Outcome::Failed);
        EXPECT_EQ(reason, why);
    }
    std::string reason;
    // A source that cannot be opened has an outcome of its own, apart from Failed, which the cases
    // above get for a bad target.
    EXPECT_EQ(exporter.ExportCall(dir.File("gone.zel"), out + "/x.wav", &reason),
              WavExport::Outcome::CannotOpen);
    EXPECT_EQ(reason, "the recording cannot be opened: there is no such file");
}

TEST_F(WavExportTest, SettingsTextsCompareIgnoringCase) {
    // An empty or unknown text falls back to 49, the GSM coding, and is not treated as an error.
    const std::pair<const char*, uint32_t> codecs[] = {{"PCM", 1},     {"pcm", 1}, {"AdPcm", 17},
                                                       {"GSM610", 49}, {"", 49},   {"mp3", 49}};
    WavExportSettings settings;
    for (const auto& [text, tag] : codecs) {
        settings.codec = text;
        EXPECT_EQ(settings.FormatTag(), tag) << text;
    }
    // An unknown form, by contrast, has no fallback: it means no report.
    const std::pair<const char*, std::optional<wav_report::Format>> forms[] = {
        {"Text", wav_report::Format::Text},
        {"csv", wav_report::Format::Csv},
        {"crystal", std::nullopt},
        {"pdf", std::nullopt}};
    for (const auto& [text, form] : forms) {
        settings.reportFormat = text;
        EXPECT_EQ(settings.Report(), form) << text;
    }
    settings.reportFormat = "CSV";
    // The switch outranks the format, so even a valid "CSV" yields no report.
    settings.generateReport = false;
    EXPECT_EQ(settings.Report(), std::nullopt);
}

}  // namespace
