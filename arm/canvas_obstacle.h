// An obstacle on the canvas: an open rectangle in window pixels (y downwards)
// whose inside is left < x < right, top < y < bottom; its edges are free.
#pragma once

#include <cstdint>

#include "arm/frames.h"

struct CanvasObstacle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The line of the scene file that named it (1 = first); 0 when it came
    // from elsewhere (a viewer's copy of the server's obstacles).
    int line = 0;
};

// The same rectangle; where it came from does not count.
inline bool same_rectangle(const CanvasObstacle& a, const CanvasObstacle& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The obstacle as the planner and the move checks see it.
inline WorldBox world_box(const CanvasObstacle& o) { return world_box_from_window(o.left, o.top, o.right, o.bottom); }
