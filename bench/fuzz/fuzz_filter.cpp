// A saved call filter file: loaded, then turned into the condition of the call list queries as
// a list made from it would be.
#include <cstdint>

#include "FuzzSupport.h"
#include "index/ZelFilterConfig.h"
#include "index/ZelSQLFilter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::WriteInput("input.Filter", data, size);
    ZelFilterConfig config;
    if (!config.Load(path))
        return 0;
    try {
        ZelSQLFilter filter(config, {});
        (void)filter.GetWhere();
    } catch (const ZelSQLFilter::Exception&) {
        // a stored instant with no local date: refused with a message
    }
    return 0;
}
