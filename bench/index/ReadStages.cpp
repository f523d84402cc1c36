// bench_read_stages DIR [--pass P]...: reads every ".zel" file below DIR on one thread, stage by
// stage, and prints the time of each per recording: where a first scan's reading time goes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/ZelKeyStore.h"
#include "direction/DirectionRules.h"
#include "index/RecordingFacts.h"
#include "recording/ZelFile.h"
#include "recording/ZelHeaderXml.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_read_stages DIR [--pass P]...\n");
        return 2;
    }
    std::vector<std::string> passPhrases;
    // Arguments after DIR are read in pairs, so a last "--pass" with no value after it is ignored
    // rather than read past the end of argv.
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--pass") == 0)
            passPhrases.push_back(argv[i + 1]);
    ZelKeyStore::Get().SetDecryptionPassPhrases(passPhrases);

    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file() && entry.path().extension() == ".zel")
            paths.push_back(entry.path().string());
    const double n = static_cast<double>(paths.size());

    // The result of Open is not looked at: a recording that fails to open still adds its time here
    // and still counts in n. Each ZelFile is also destroyed inside the loop, so its clean-up is
    // part of the figure.
    auto start = Clock::now();
    for (const std::string& path : paths) {
        ZelFile recording;
        recording.Open(path);
    }
    const double open = Seconds(start);

    // This pass is not timed. It keeps the header texts in memory so that the next stage measures
    // parsing alone, without file access. Recordings that did not open give no text, which is why
    // the parse time is divided by headers.size() and not by n.
    std::vector<std::string> headers;
    for (const std::string& path : paths) {
        ZelFile recording;
        if (recording.Open(path))
            headers.push_back(zelheader::ToXml(recording.GetHeaderTree()));
    }
    start = Clock::now();
    for (const std::string& text : headers) {
        ZelHeaderTree tree;
        zelheader::FromXml(text, tree);
    }
    const double parse = Seconds(start);

    const DirectionRuleList rules = DefaultDirectionRules();
    start = Clock::now();
    for (const std::string& path : paths)
        recording_facts::ReadForInsert(path, rules);
    const double facts = Seconds(start);

    std::printf("%zu recordings, per recording:\n", paths.size());
    // Seconds over all files become microseconds for one: 0.5 s for 2000 recordings prints 250.00.
    std::printf("  open (container, header)      %7.2f us\n", open / n * 1e6);
    std::printf("  of which header XML parse     %7.2f us\n",
                parse / static_cast<double>(headers.size()) * 1e6);
    std::printf("  facts for a new row (all)     %7.2f us\n", facts / n * 1e6);
    return 0;
}
