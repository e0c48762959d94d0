// Guards for the law-of-cosines steps of the reach motions: rounding can push a
// ratio of lengths just past +-1, and a cosine is cut to 8 decimals through a
// 32-bit integer. Shared by the server's arm and the standalone painter.
#pragma once

#include <cmath>
#include <cstdint>

#include "arm/matrix.h"

// acos that still answers for ratios rounding put just outside [-1, 1].
inline double safe_acos(double ratio) {
    if (ratio > 1) return 0;
    if (ratio < -1) return kPi;
    return std::acos(ratio);
}

// The cosine cut to 8 decimal places by truncation toward zero through a
// 32-bit integer. Clamping first keeps the integer conversion defined.
// Kept on purpose: the cut shifts a joint-2 solution a little (most where the
// links are nearly stretched or folded), and every pose a reach reaches, every
// angle it prints and every message the server sends after it carry that
// shift; existing transcripts and the mirroring peers rely on it. It also
// brings a cosine that rounding put just above 1 back to 1.
inline double cut_cosine(double c) {
    constexpr double kRounding = 100000000;
    if (std::isnan(c) || c > 1)
        c = 1;
    else if (c < -1)
        c = -1;
    return static_cast<int32_t>(c * kRounding) / kRounding;
}
