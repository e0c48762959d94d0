// The painter's one window: backgrounds, canvas, frames, the drawing of dots
// and arm, the base block, and the joint and Paint buttons.
#pragma once

#include "canvas/arm_window.h"

#include "solo/painter.h"

// Builds the window at (10, 10), 950 x 700, titled "Tintlimb", double-buffered
// repainted whole on every expose and saved on Ctrl+S (ArmWindow), with every
// widget in drawing order, and makes painter the one the widgets show and move.
// The caller makes the painter first: building it prints nothing, so where it
// comes among the widgets does not matter. The window's group is ended; the
// caller shows it.
ArmWindow* buildPainterWindow(Painter& painter);
