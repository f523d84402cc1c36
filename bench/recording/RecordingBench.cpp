// Opening recordings and reading their header, as the folder scanner does for every new file,
// and growing the header of a long recording, as adding a bookmark does.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/CQmAESCipher.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"

namespace {

constexpr int kFiles = 10000;
constexpr uint32_t kHourBytes = 28'800'000;  // one hour of G.711 at 8000 Hz

// Writes the low byte first whatever the host's byte order, so 4096 becomes 00 10 00 00.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The size field holds the caller's figure, not the stored length: an ENC1 payload of 8 bytes is
// filled up to 16, yet its field says 8.
std::string Chunk(const std::string& tag, std::string stored, uint32_t size) {
    stored.resize((stored.size() + 15) / 16 * 16, '\0');
    return tag + U32(size) + stored;
}

std::string Stored(const std::string& plain, bool encrypted) {
    if (!encrypted)
        return plain;
    // The pass phrase must be among those OpenAndReadHeader hands to the key store, or the
    // encrypted files could not be read back.
    auto bytes = CQmAESCipher().EncryptChunkPayload({plain.begin(), plain.end()}, "bench", 2);
    return {bytes.begin(), bytes.end()};
}

// Builds a whole file in memory: signature, zero word, HDR1, ENC1 for encrypted files, then WAVE.
// The HDR1 and WAVE sizes are taken before encryption. The header says 60 seconds whatever
// audioBytes is.
std::string Recording(int n, uint32_t audioBytes, bool encrypted) {
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Header time=\"" +
        std::to_string(1700000000 + n) +
        "\" duration=\"60\" terminal_id=\"201\" caller_id=\"5551234\" called_party=\"5559876\" "
        "direction=\"incoming\" format=\"7\" complete=\"1\"/><Comment></Comment>";
    std::string file = std::string("ZEL6") + U32(0);
    file += Chunk("HDR1", Stored(header, encrypted), uint32_t(header.size()));
    if (encrypted)
        file += Chunk("ENC1", U32(2) + U32(4096), 8);
    const std::string audio(audioBytes, '\x55');
    file += Chunk("WAVE", Stored(audio, encrypted), audioBytes);
    return file;
}

// Owns a temporary folder for the length of one benchmark. The process id in its name keeps
// simultaneous runs apart.
struct Folder {
    std::string path;
    explicit Folder(const std::string& name) {
        path = (std::filesystem::temp_directory_path() /
                ("sonnex-bench-" + name + "-" + std::to_string(getpid())))
                   .string();
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

void Write(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are flushed before a
    // reader opens the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void OpenAndReadHeader(benchmark::State& state, bool encrypted) {
    ZelKeyStore::Get().SetDecryptionPassPhrases({"other", "bench"});
    Folder folder(encrypted ? "encrypted" : "plain");
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder.path + "/" + std::to_string(i) + ".zel");
        Write(paths.back(), Recording(i, 8000, encrypted));  // one second of audio each
    }
    for (auto _ : state) {
        for (const auto& path : paths) {
            ZelFile file;
            if (!file.Open(path)) {
                state.SkipWithError("open failed");
                return;
            }
            benchmark::DoNotOptimize(file.GetTime());
        }
    }
    // Three passes over 10,000 files count as 30,000 items, which makes the reported rate one of
    // files.
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void GrowHeaderOfHourRecording(benchmark::State& state) {
    ZelKeyStore::Get().SetDecryptionPassPhrases({});
    Folder folder("hour");
    const std::string original = folder.path + "/original.zel";
    const std::string work = folder.path + "/work.zel";
    Write(original, Recording(0, kHourBytes, false));
    for (auto _ : state) {
        // Save changes the work file, so each pass starts from a fresh copy; otherwise the header
        // would gain a bookmark per pass.
        std::filesystem::copy_file(original, work,
                                   std::filesystem::copy_options::overwrite_existing);
        const auto start = std::chrono::steady_clock::now();
        ZelFile file;
        file.Open(work);
        ZelHeaderTree tree = file.GetHeaderTree();
        // mark refers into tree, so the attributes must be set before SetHeaderTree is given the
        // tree.
        ZelHeaderTree& mark = tree.add("Bookmarks.Bookmark", "");
        mark.put("<xmlattr>.name", "Agent asks for the account number");
        mark.put("<xmlattr>.start", "123456");
        mark.put("<xmlattr>.end", "234567");
        file.SetHeaderTree(tree);
        if (!file.Save())
            state.SkipWithError("save failed");
        file.Close(false);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(OpenAndReadHeader, plain, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(OpenAndReadHeader, encrypted, true)->Unit(benchmark::kMillisecond)->Iterations(3);
// Manual time makes the report use SetIterationTime, which leaves out copying the 28.8 MB
// original.
BENCHMARK(GrowHeaderOfHourRecording)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
