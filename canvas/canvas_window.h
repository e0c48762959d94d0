// The window both arm programs share: background picture, canvas widgets and
// the refresh that ends every move.
#pragma once

#include "arm/arm_session.h"
#include "canvas/arm_window.h"
#include "canvas/fltk_display.h"

// Builds the 950 x 692 window at (10, 10) (or at the "X,Y" of the environment
// variable TINTLIMB_WINDOW_POSITION, when it holds one), double-buffered and repainted whole
// on every expose (ArmWindow), with the picture read from
// background_file (in the working directory, else in the installed data
// folder; left out when neither can be read), the canvas mouse area, the
// drawing of trail and arm, and the base block. The window's group stays open
// so that the caller can add controls; the caller ends it.
ArmWindow* build_canvas_window(const char* title, const char* background_file, ArmSession& session);
