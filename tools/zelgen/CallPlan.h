#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/Annotations.h"

// Everything the generator puts into one recording.
struct CallPlan {
    int generation = 6;  // 6, or 4 for the older fixed-header form
    uint32_t format = 7;
    uint32_t samples = 80000;
    uint64_t audioSeed = 1;
    // "Header" attributes in writing order ("format" comes from `format`).
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string comment;
    std::vector<annotations::Bookmark> bookmarks;
    // File-log entries as (time, text); each becomes one time-stamped line.
    std::vector<std::pair<int64_t, std::string>> logEntries;
    std::vector<annotations::ScorePage> scorePages;
    std::string passPhrase;  // empty: not encrypted

    // Generation 4 only.
    uint32_t headerFormat = 3;  // 1 to 4
    int keyType = 2;            // of an encrypted file

    void Set(const std::string& name, const std::string& value) {
        for (auto& [n, v] : attributes)
            if (n == name) {
                v = value;
                return;
            }
        attributes.emplace_back(name, value);
    }
    std::string Get(const std::string& name, const std::string& def = {}) const {
        for (const auto& [n, v] : attributes)
            if (n == name)
                return v;
        return def;
    }
};
