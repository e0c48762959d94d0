// Sends the brush tip to a world point in one pass of at most three joint
// turns, from the base outwards, each solved in closed form with the law of
// cosines from the links' current end points. Only the final pose is painted
// and shown.
#pragma once

#include "solo/painter.h"

// Moves the tip to (tx, ty) when the target lies within 325 of the base;
// otherwise prints "Impossible point" and changes nothing.
void reachPoint(Painter& painter, double tx, double ty);

// A mouse push or drag on the canvas at window pixel (eventX, eventY): reports
// the world position and reaches for it when it is not below the base row.
void canvasPointer(Painter& painter, int eventX, int eventY);
