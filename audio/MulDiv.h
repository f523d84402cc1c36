#pragma once

#include <cstdint>

// a × b / c rounded to the nearest integer (halves away from zero), with a 64-bit intermediate,
// the rounding every sample, pixel and speed proportion of the player uses. 0 when c is 0.
inline constexpr int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0)
        return 0;
    const int64_t product = a * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t p = product < 0 ? -product : product;
    const int64_t d = c < 0 ? -c : c;
    const int64_t q = (p + d / 2) / d;
    return negative ? -q : q;
}
