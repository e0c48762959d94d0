// A straight segment against an open axis-aligned box (world coordinates).
#pragma once

#include "arm/frames.h"

// Whether some point of the closed segment a-b lies in the open inside of the
// box. A segment along an edge, or touching a corner or an edge, does not
// enter. A box without inside (zero width or height) is entered by nothing.
bool segment_enters_box(WorldPoint a, WorldPoint b, const WorldBox& box);

// The distance from the segment to the box's inside: 0 when the segment
// enters it or touches its boundary, else the least distance between the
// segment and the closed box.
double segment_box_distance(WorldPoint a, WorldPoint b, const WorldBox& box);

// The least distance from a point to the closed box (0 on or inside it).
double point_box_distance(WorldPoint p, const WorldBox& box);

// Whether the closed box around the segment, grown by margin on every side,
// overlaps the closed box: a cheap test that rules out far obstacles.
bool segment_near_box(WorldPoint a, WorldPoint b, const WorldBox& box, double margin);
