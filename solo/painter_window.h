// The painter's one window: backgrounds, canvas, frames, the drawing of dots
// and arm, the base block, and the joint and Paint buttons.
#pragma once

#include <FL/Fl_Window.H>

#include "solo/painter.h"

// Builds the window at (10, 10), 950 x 700, titled "Tintlimb", with every
// widget in drawing order, and makes painter the one the widgets show and move.
// The painter is created by the caller between the base block and the buttons
// (its arm prints nothing, so only the widget order matters). The window's
// group is ended; the caller shows it.
Fl_Window* buildPainterWindow(Painter& painter);
