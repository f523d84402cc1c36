#include "codecs/GsmWav49.h"

#include <gsm.h>
#include <algorithm>
#include <memory>
#include <new>

namespace gsm_wav49 {

namespace {

constexpr size_t kFrameSamples = 160;

struct GsmDeleter {
    void operator()(gsm_state* state) const { gsm_destroy(state); }
};

}  // namespace

std::vector<uint8_t> Encode(const int16_t* samples, size_t count) {
    std::unique_ptr<gsm_state, GsmDeleter> state(gsm_create());
    if (!state)
        throw std::bad_alloc();
    int wav49 = 1;
    gsm_option(state.get(), GSM_OPT_WAV49, &wav49);

    const size_t blocks = (count + kBlockSamples - 1) / kBlockSamples;
    std::vector<uint8_t> out(blocks * kBlockBytes);
    gsm_signal frame[kFrameSamples];
    uint8_t* at = out.data();
    for (size_t f = 0; f < blocks * 2; ++f) {
        // gsm_encode may scale its input in place, and the last frame may run past the call.
        const size_t first = f * kFrameSamples;
        const size_t available = first < count ? std::min(kFrameSamples, count - first) : 0;
        std::fill(frame, frame + kFrameSamples, 0);
        if (available > 0)
            std::copy_n(samples + first, available, frame);
        // The first frame of a block packs into 32 bytes and a half, the second into the rest.
        gsm_encode(state.get(), frame, at);
        at += f % 2 == 0 ? 32 : 33;
    }
    return out;
}

}  // namespace gsm_wav49
