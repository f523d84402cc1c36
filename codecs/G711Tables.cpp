/*
 * Computes the four G.711 lookup tables at compile time. MakeTable runs a converter over the index
 * range of its table. The offsets subtracted here, 4096 and 8192, must match those added by
 * ALawIndex and MuLawIndex in the header.
 */
#include "codecs/G711Tables.h"

namespace g711 {
namespace {

constexpr int kSignBit = 0x80;
constexpr int kQuantMask = 0x0F;
constexpr int kSegShift = 4;
constexpr int kSegMask = 0x70;
constexpr int kMuLawBias = 0x84;
constexpr int kMuLawClip = 8159;

// The 8 and 0x108 put the result in the middle of its step, so no code gives zero: 0xD5 gives 8
// and 0x55 gives -8.
constexpr int ALawToLinear(uint8_t code) {
    const int a = code ^ 0x55;
    int t = (a & kQuantMask) << 4;
    const int seg = (a & kSegMask) >> kSegShift;
    if (seg == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= seg - 1;
    }
    return (a & kSignBit) ? t : -t;
}

constexpr int MuLawToLinear(uint8_t code) {
    const int u = static_cast<uint8_t>(~code);
    int t = ((u & kQuantMask) << 3) + kMuLawBias;
    t <<= (u & kSegMask) >> kSegShift;
    return (u & kSignBit) ? (kMuLawBias - t) : (t - kMuLawBias);
}

// Segment of a magnitude: the first end point not below it; 8 when above all of them.
constexpr int Segment(int value, const int (&ends)[8]) {
    for (int i = 0; i < 8; ++i)
        if (value <= ends[i])
            return i;
    return 8;
}

// value: 13-bit signed linear value (-4096..4095).
constexpr uint8_t LinearToALaw(int value) {
    constexpr int ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // -1 maps to 0 and -4096 to 4095, so the magnitude stays within the last segment.
        value = -value - 1;
    }
    const int seg = Segment(value, ends);
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    int code = seg << kSegShift;
    // 100 falls in segment 2: 100 >> 2 keeps 9, the code is 0x29 and is stored as 0xFC.
    code |= (seg < 2 ? (value >> 1) : (value >> seg)) & kQuantMask;
    return static_cast<uint8_t>(code ^ mask);
}

// value: 14-bit signed linear value (-8192..8191).
constexpr uint8_t LinearToMuLaw(int value) {
    constexpr int ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > kMuLawClip)
        value = kMuLawClip;
    // The 16-bit bias of 132 is 33 on this 14-bit scale: 100 becomes 133, segment 2, code 0x20,
    // stored as 0xDF.
    value += kMuLawBias >> 2;
    const int seg = Segment(value, ends);
    // A clipped value reaches this, since 8159 + 33 = 8192 passes the last end; it gets the
    // loudest code.
    if (seg >= 8)
        return static_cast<uint8_t>(0x7F ^ mask);
    const int code = (seg << 4) | ((value >> (seg + 1)) & 0xF);
    return static_cast<uint8_t>(code ^ mask);
}

template <typename T, std::size_t N, typename F>
constexpr std::array<T, N> MakeTable(F f) {
    std::array<T, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = static_cast<T>(f(static_cast<int>(i)));
    return table;
}

}  // namespace

// The header's extern declarations, seen first, give these constexpr tables external linkage.
constexpr std::array<int16_t, 256> kALawToLinear =
    MakeTable<int16_t, 256>([](int i) { return ALawToLinear(static_cast<uint8_t>(i)); });
constexpr std::array<int16_t, 256> kMuLawToLinear =
    MakeTable<int16_t, 256>([](int i) { return MuLawToLinear(static_cast<uint8_t>(i)); });
constexpr std::array<uint8_t, 8192> kLinearToALaw =
    MakeTable<uint8_t, 8192>([](int i) { return LinearToALaw(i - 4096); });
constexpr std::array<uint8_t, 16384> kLinearToMuLaw =
    MakeTable<uint8_t, 16384>([](int i) { return LinearToMuLaw(i - 8192); });

}  // namespace g711
