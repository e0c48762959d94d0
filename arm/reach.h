// Reach-to-point on a session's arm: solve_reach (arm/reach_solver.h) finds
// the pose, and the session takes it as one move, with its console lines,
// its dot, its refresh and the server's publishing.
#pragma once

#include "arm/arm_session.h"
#include "arm/reach_solver.h"

// Moves the tip to (tx, ty) in world coordinates when the target lies within
// the arm's full reach of joint 1 (its three links stretched out: 325 for the
// start arm); otherwise prints "Impossible point" and changes nothing. A reach
// whose motion the session's blocked_by refuses changes nothing either (and
// publishes nothing).
void reach_to(ArmSession& session, double tx, double ty);

// Whether a drag of the mouse to this world point moves the arm: the point
// lies within the start arm's reach of joint 1 and not below its row. The region is convex.
bool drag_reaches(double x, double y);

// The Left/Right/Up/Down buttons: the tip moves by (dx, dy) world pixels.
void jog_tip(ArmSession& session, double dx, double dy);

// A mouse push or drag on the canvas at window pixel (event_x, event_y).
void canvas_pointer(ArmSession& session, int event_x, int event_y);
