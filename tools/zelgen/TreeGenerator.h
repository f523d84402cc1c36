#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/zelgen/CallSpec.h"

// A folder tree of recordings as a site's recorders would leave it: a few recorder folders,
// one subfolder per day, calls with realistic variety. The same seed plans the same tree.
struct TreePlan {
    std::vector<std::pair<std::string, CallSpec>> calls;  // path below the root, call
};

// `passPhrases` (up to two are used) encrypt about one call in five; none: nothing encrypted.
TreePlan PlanTree(int count, uint64_t seed, const std::vector<std::string>& passPhrases);
