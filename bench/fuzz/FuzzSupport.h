#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/QmLogger.h"

// What every fuzz target shares: a scratch folder of its own process, which is also the data
// root, so nothing a reader logs or creates lands outside it.
namespace fuzzsupport {

inline std::string& ScratchFolder() {
    static std::string folder;
    return folder;
}

inline void RemoveScratchFolder() {
    std::error_code ignored;
    if (!ScratchFolder().empty())
        std::filesystem::remove_all(ScratchFolder(), ignored);
}

// Call first thing in LLVMFuzzerInitialize, before anything asks for the data root.
inline void Init() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sonnex-fuzz.XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    ScratchFolder() = pattern;
    setenv("SONNEX_DATA_ROOT", pattern.c_str(), 1);
    std::atexit(RemoveScratchFolder);
    // The readers log every refusal; the log stays on so its formatting of outside text is
    // exercised, but small.
    MainLog()->SetFolder(pattern);
    MainLog()->SetSizeLimit(1 << 20);
}

// Writes the input to one file of the scratch folder (the same one each run) and returns its
// path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        std::abort();
    return path;
}

}  // namespace fuzzsupport
