// The standalone painter's arm: every link is kept as a segment with its two
// end points in world coordinates (origin at the base, y upwards), and a joint
// turns by rotating those points about its pivot. No angle is stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "arm/arm.h"  // kLinkLengths: the lengths rotation keeps, which the reach motion uses

struct LinkSegment {
    int32_t index;  // 0 at the base, 2 carries the brush
    double startX;  // the start is also the link's pivot
    double startY;
    double endX;
    double endY;
};

// Links 0, 1 and 2; link k's start equals link k-1's end. Starts pointing
// straight up: (0, 0)-(0, 150)-(0, 250)-(0, 325).
struct SegmentArm {
    std::array<LinkSegment, 3> links{{
        {0, 0, 0, 0, 150},
        {1, 0, 150, 0, 250},
        {2, 0, 250, 0, 325},
    }};

    const LinkSegment& brushLink() const { return links[2]; }
};

// Turns (x, y) by degrees (counter-clockwise positive) about (px, py) through
// the 4 x 4 rotation-with-translation matrix.
WorldPoint rotateAbout(double x, double y, double degrees, double px, double py);

// The lowest y a link's ends may reach: the base link stays above the base row,
// the outer links may dip 50 below it.
double linkFloor(int32_t index);

struct SegmentEnds {
    double startX;
    double startY;
    double endX;
    double endY;
};

// The link's ends turned about (px, py), or nothing when an end would fall
// below the link's floor (the floor itself is allowed) or would not be a
// finite number. The link itself is not changed.
std::optional<SegmentEnds> rotateSegment(const LinkSegment& link, double degrees, double px, double py);
