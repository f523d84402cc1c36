#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/zelgen/CallPlan.h"

// A folder tree of recordings as a site's recorders would leave it: a few recorder folders,
// one subfolder per day, calls with realistic variety. The same seed plans the same tree.
struct TreePlan {
    std::vector<std::pair<std::string, CallPlan>> calls;  // path below the root, call
};

struct TreeOptions {
    // Call lengths in seconds, evenly spread; 0 keeps the realistic mix (seconds to minutes).
    uint32_t minSeconds = 0;
    uint32_t maxSeconds = 0;
    // Share of calls encrypted when pass phrases are given.
    double encryptedShare = 0.2;
};

// `passPhrases` (up to two are used) encrypt a share of the calls; none: nothing encrypted.
// Options change lengths and that share only: the rest of a seed's tree stays the same.
TreePlan PlanTree(int count, uint64_t seed, const std::vector<std::string>& passPhrases,
                  const TreeOptions& options = {});
