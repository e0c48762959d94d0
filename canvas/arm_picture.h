// What the canvas draws for the arm, as window-pixel primitives: kept apart
// from the toolkit so that the two truncation forms can be checked directly.
#pragma once

#include <array>

#include "arm/arm.h"
#include "arm/canvas_point.h"

struct PixelLine {
    int x1, y1, x2, y2;
};

struct PixelDisc {
    CanvasPoint corner;  // top-left of the bounding box
    int diameter;
};

struct ArmPicture {
    std::array<PixelLine, 3> links;   // links 1, 2, 3
    std::array<PixelDisc, 3> joints;  // at the starts of links 1, 2, 3
    PixelDisc brush;                  // at the tip: 20 pixels while painting, else 10
};

// Lines truncate the world coordinates and then map them; discs map in double
// precision and truncate afterwards. Both forms are part of the picture.
ArmPicture picture_arm(const Arm& arm, bool painting);

// True when every point of links 1 to 3 is finite and every pixel the picture
// takes from it fits an int, so the picture is exactly what the arm shows.
bool arm_is_drawable(const Arm& arm);
