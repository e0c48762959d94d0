// The standalone painter's one arm with what every move touches: the brush and
// reach flags, the painted dots, and the outlets for console lines and the
// display refresh.
#pragma once

#include <cstdint>

#include "arm/paint_trail.h"
#include "platform/console.h"
#include "platform/display.h"
#include "solo/segment_arm.h"

struct Painter {
    Painter(Console& console_, DisplayRefresh& display_) : console(console_), display(display_) {}

    SegmentArm arm;
    bool painting = false;         // brush down: moves leave dots
    bool reachInProgress = false;  // a reach is turning joints: no dot, no refresh per turn
    PaintTrail paintDots;

    Console& console;
    DisplayRefresh& display;
};

// Turns joint 0 (base), 1 or 2 by degrees, carrying the outer links along. All
// or nothing: if any turned link would dip below its floor, nothing moves.
// Other joint numbers turn nothing. Always prints its line first and always
// ends with finishMove.
void rotateJoint(Painter& painter, double degrees, int32_t joint);

// The end of every joint turn: unless a reach is in progress, paint the tip's
// dot (when painting and not already there) and refresh the display.
void finishMove(Painter& painter);

// The dot the brush tip leaves where it is now.
CanvasPoint tipDot(const SegmentArm& arm);

// Paints the tip's dot unless it is already there, printing line first.
void recordTipDot(Painter& painter, const char* line);

// The Paint button: flips the brush and says which way. Nothing is painted or
// redrawn until the next move.
void togglePainting(Painter& painter);
