// Whole window pixels of the canvas: where a dot, a joint's box or a line
// end lands for a point of the arm in world coordinates.
#pragma once

#include <cmath>
#include <cstdint>

#include "arm/frames.h"

// Top-left corner of one 10 x 10 paint dot.
struct CanvasPoint {
    int32_t x;
    int32_t y;
    bool operator==(const CanvasPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CanvasPoint& o) const { return !(*this == o); }
};

// Whether truncating toward zero gives a value an int32 holds; false for NaN
// and the infinities.
inline bool fits_int(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// Truncates toward zero like a C cast, but converts only values an int32 holds
// and gives a defined answer for the rest (the arm never produces them;
// garbage must not be UB).
inline int32_t truncate_to_int(double v) {
    if (fits_int(v)) return static_cast<int32_t>(v);
    return v > 0 ? INT32_MAX : INT32_MIN;  // NaN too: INT32_MIN
}

// A line end truncates the world coordinate first and maps it afterwards
// (trunc(x) + 475, 470 - trunc(y)). The sum is formed in double, where it is
// exact for every coordinate that fits, so no int arithmetic can overflow.
inline int32_t line_window_x(double world_x) { return truncate_to_int(to_window({std::trunc(world_x), 0}).x); }
inline int32_t line_window_y(double world_y) { return truncate_to_int(to_window({0, std::trunc(world_y)}).y); }

// Top-left corner of a d x d box centred on a world point: the box is mapped in
// double precision and truncated afterwards (x + 475 - d/2, 470 - y - d/2).
inline CanvasPoint centred_box(double world_x, double world_y, int diameter) {
    const int half = diameter / 2;
    const WindowPoint centre = to_window({world_x, world_y});
    return {truncate_to_int(centre.x - half), truncate_to_int(centre.y - half)};
}

// The dot a tip at this world position leaves.
inline CanvasPoint dot_at(double world_x, double world_y) { return centred_box(world_x, world_y, 10); }
