// Walks a folder tree and reads the first 4 KiB of every ".zel" file: the least any indexer
// has to do. The index benchmark compares a full scan with this.
#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_walk_baseline DIR\n");
        return 2;
    }
    char buffer[4096];
    unsigned long long files = 0, bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (!entry.is_regular_file() || entry.path().extension() != ".zel")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        in.read(buffer, sizeof buffer);
        bytes += static_cast<unsigned long long>(in.gcount());
        ++files;
    }
    std::printf("%llu files, %llu bytes read\n", files, bytes);
    return 0;
}
