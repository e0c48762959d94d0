// Reach-to-point: closed-form inverse kinematics, solved one joint at a time
// from the base outwards with the law of cosines. Where a joint has two
// solutions it keeps to the side it already lies on.
#pragma once

#include "arm/arm_session.h"

// Moves the tip to (tx, ty) in world coordinates when the target lies within
// the arm's full reach of joint 1 (its three links stretched out: 325 for the
// start arm); otherwise prints "Impossible point" and changes nothing. A reach
// whose motion the session's blocked_by refuses changes nothing either (and
// publishes nothing).
void reach_to(ArmSession& session, double tx, double ty);

// True when direction a (radians) lies counter-clockwise of direction b going
// the shorter way round; prints its diagnostic lines.
bool target_is_ccw(Console& console, double a, double b);

// Whether a drag of the mouse to this world point moves the arm: the point
// lies within the start arm's reach of joint 1 and not below its row. The region is convex.
bool drag_reaches(double x, double y);

// The Left/Right/Up/Down buttons: the tip moves by (dx, dy) world pixels.
void jog_tip(ArmSession& session, double dx, double dy);

// A mouse push or drag on the canvas at window pixel (event_x, event_y).
void canvas_pointer(ArmSession& session, int event_x, int event_y);
