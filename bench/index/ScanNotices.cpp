// Runs one full scan of the index service over folders into a database and prints the notices
// it sent, in order (a run of progress notices, whose number depends on the clock, as one "6"),
// then the scan's counts. Beside bench/index/dump.sh it shows that two builds scan alike.
// Usage: bench_scan_notices DATABASE FOLDER [--pass P]...
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/ZelKeyStore.h"
#include "index/ZelDBCache.h"

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_scan_notices DATABASE FOLDER [--pass P]...\n");
        return 2;
    }
    std::vector<std::string> passes;
    for (int i = 3; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--pass") == 0)
            passes.push_back(argv[i + 1]);
    ZelKeyStore::Get().SetDecryptionPassPhrases(passes);

    std::vector<int> codes;
    ZelDBCache cache;
    cache.SetNotifier([&](int code) {
        if (code != ZelDBCache::kProgress || codes.empty() || codes.back() != code)
            codes.push_back(code);
    });
    if (!cache.Connect(argv[1])) {
        std::fprintf(stderr, "bench_scan_notices: cannot open %s\n", argv[1]);
        return 1;
    }
    cache.SetWatchFolders({argv[2]});
    const bool complete = cache.FullScan();
    for (size_t i = 0; i < codes.size(); ++i)
        std::printf("%s%d", i ? " " : "", codes[i]);
    std::printf("\n%s%s\n", cache.GetScanCounts().Summary().c_str(),
                complete ? "" : " (not complete)");
    return complete ? 0 : 1;
}
