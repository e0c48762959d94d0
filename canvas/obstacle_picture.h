// How the canvas draws an obstacle, as window-pixel boxes (no toolkit): the
// rectangle from left to right and top to bottom, both inclusive, in the
// outline colour, then its open inside (left < x < right, top < y < bottom)
// in the fill colour. The browser page draws the same boxes (web/page/drawing.js).
#pragma once

#include <cstdint>

#include "arm/canvas_obstacle.h"

struct RgbColour {
    uint8_t red, green, blue;
};

constexpr RgbColour kObstacleOutline{50, 50, 64};
constexpr RgbColour kObstacleFill{90, 90, 110};

// A box of w x h pixels from (x, y); empty when w or h is 0.
struct PixelBox {
    int x = 0, y = 0, w = 0, h = 0;
};

struct ObstaclePicture {
    PixelBox outline;  // edges and inside
    PixelBox inside;   // the inside alone, over the outline box
};

// The two boxes cut to a canvas of width x height pixels, so that an obstacle
// of any 32-bit coordinates gives boxes the toolkit draws exactly.
ObstaclePicture picture_obstacle(const CanvasObstacle& obstacle, int width, int height);
