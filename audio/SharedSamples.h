#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A call's decoded samples, held once and shared by the waveform and the playback engine: an
// hour is 57.6 MB, too much to copy on every call selected.
using SharedSamples = std::shared_ptr<const std::vector<int16_t>>;

inline SharedSamples MakeSharedSamples(std::vector<int16_t> samples) {
    return std::make_shared<const std::vector<int16_t>>(std::move(samples));
}
