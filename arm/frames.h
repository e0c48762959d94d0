// The two frames every part of the arm works in, and the values given in
// them. World coordinates have joint 1 at the origin and y upwards; window
// coordinates are the canvas's pixels, origin at the top left, y downwards.
// The one mapping between them is window x = world x + 475,
// window y = 470 - world y.
#pragma once

#include <array>

constexpr int kJointWindowX = 475;  // window x of the world origin
constexpr int kJointWindowY = 470;  // window y of the world origin

struct WorldPoint {
    double x;
    double y;
};

// A point in window pixels, as a controller writes it or a press gives it.
struct WindowPoint {
    double x;
    double y;
};

// Formed in double: exact for every coordinate the canvas or the arm has,
// and the same arithmetic wherever a point crosses between the frames.
inline WorldPoint to_world(WindowPoint p) { return {p.x - kJointWindowX, kJointWindowY - p.y}; }
inline WindowPoint to_window(WorldPoint p) { return {p.x + kJointWindowX, kJointWindowY - p.y}; }

// Joints 1 to 3, degrees, counter-clockwise, never wrapped.
using JointAngles = std::array<double, 3>;

// An open axis-aligned box in world coordinates: its inside is
// low_x < x < high_x, low_y < y < high_y; its edges are free.
struct WorldBox {
    double low_x = 0;
    double low_y = 0;
    double high_x = 0;
    double high_y = 0;
};

// The box of a window rectangle (left < x < right, top < y < bottom): its
// bottom-left corner becomes the low one, its top-right the high one.
inline WorldBox world_box_from_window(double left, double top, double right, double bottom) {
    const WorldPoint low = to_world({left, bottom});
    const WorldPoint high = to_world({right, top});
    return {low.x, low.y, high.x, high.y};
}
