// The planner's left-click state machine, without the window: the
// program calls it from its mouse callback and redraws when it says so.
#pragma once

#include <cstdint>

#include "platform/console.h"

// One accepted or ignored left click at workspace (x, y), by clickCount:
// 0, 1, 2 place the obstacles (the third also builds the free segments),
// 3 the start, 4 the goal (with the roadmap, built while clickCount is held at
// 5, and the search); 5 and more change nothing but the count. A start or goal
// strictly inside a square is ignored: no change, no redraw. Returns true when
// the window must be redrawn.
bool placeClick(int32_t x, int32_t y, Console& console);

// True when (x, y) lies strictly inside some square.
bool insideAnySquare(int32_t x, int32_t y);
