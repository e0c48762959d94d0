// What the painter draws for its arm, as window-pixel primitives, kept apart
// from the toolkit so the two truncation forms can be checked directly.
#pragma once

#include <array>

#include "canvas/arm_picture.h"
#include "solo/segment_arm.h"

struct PainterPicture {
    std::array<PixelLine, 3> links;   // links 0, 1, 2
    std::array<PixelDisc, 4> joints;  // base, joints 1 and 2, and the tip: all 10 pixels
};

// Lines truncate the world coordinates and then map them; discs map in double
// precision and truncate afterwards.
PainterPicture picturePainterArm(const SegmentArm& arm);
