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
inline double cut_cosine(double c) {
    constexpr double kRounding = 100000000;
    if (std::isnan(c) || c > 1)
        c = 1;
    else if (c < -1)
        c = -1;
    return static_cast<int32_t>(c * kRounding) / kRounding;
}
