// Window pixels of the canvas and the mapping from world coordinates
// (origin at joint 1, y upwards) to the window (origin top-left, y downwards).
#pragma once

#include <cstdint>

constexpr int kJointWindowX = 475;  // window x of the world origin
constexpr int kJointWindowY = 470;  // window y of the world origin

// Top-left corner of one 10 x 10 paint dot.
struct CanvasPoint {
    int32_t x;
    int32_t y;
    bool operator==(const CanvasPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CanvasPoint& o) const { return !(*this == o); }
};

// Truncates toward zero like a C cast, but gives a defined answer for values an
// int32 cannot hold (the arm never produces them; garbage must not be UB).
inline int32_t truncate_to_int(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;  // also NaN
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Top-left corner of a d x d box centred on a world point: the box is mapped in
// double precision and truncated afterwards (x + 475 - d/2, 470 - y - d/2).
inline CanvasPoint centred_box(double world_x, double world_y, int diameter) {
    const int half = diameter / 2;
    return {truncate_to_int(world_x + kJointWindowX - half),
            truncate_to_int(kJointWindowY - world_y - half)};
}

// The dot a tip at this world position leaves.
inline CanvasPoint dot_at(double world_x, double world_y) { return centred_box(world_x, world_y, 10); }
