// Which directions a straight link of a given length, starting at a given
// point, may not take because it would come within a margin of a box. The
// points within the margin of a box form a rounded rectangle; with the disc
// the link can sweep, it makes a convex region, so the directions that meet
// it form one arc, seen from a start outside it. The free-space map fills
// link 3's whole ring of directions from these arcs instead of testing
// every direction.
#pragma once

#include <optional>

#include "arm/arm.h"
#include "jointplan/arm_body.h"

// An arc of directions, radians counter-clockwise from the x axis (true
// radians, as std::cos takes them): from `low` to `high`, high - low < 2 pi.
struct DirectionArc {
    double low = 0;
    double high = 0;
};

// The directions in which a segment from `from` of length `length` comes
// within `margin` (> 0) of the box, that is, meets the closed box grown by
// a disc of radius margin. Nothing when no direction does. When `from`
// itself lies within the margin, every direction does: the arc is a whole
// turn.
std::optional<DirectionArc> directions_near_box(WorldPoint from, double length, const WorldBox& box, double margin);
