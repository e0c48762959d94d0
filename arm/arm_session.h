// One program's arm together with what every move touches: the paint trail,
// the brush and reach flags, and the outlets for console lines and refreshes.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "arm/arm.h"
#include "arm/canvas_obstacle.h"
#include "arm/paint_trail.h"
#include "platform/console.h"
#include "platform/display.h"

struct ArmSession {
    // Builds the arm in its start-up pose by a zero turn of joint 1, which
    // prints its line and runs the after-move update like any other move.
    ArmSession(Console& console, DisplayRefresh& display);

    Arm arm;
    PaintTrail paint_trail;
    bool painting = false;  // brush down: moves leave dots
    // The obstacles on the canvas, drawn under the trail: the server's from
    // its scene file, in file order; a client's as the server last sent them.
    std::vector<CanvasObstacle> obstacles;

    Console& console;
    DisplayRefresh& display;

    // Called by a reach that got to its target, after the dot and before its
    // refresh. The server publishes the arm's new state here.
    std::function<void()> on_reached;

    // Called before every move by hand (a joint or jog button, a press or
    // drag on the canvas). The server interrupts a controller's commands here.
    std::function<void()> on_hand_move;

    // A press on the canvas with Shift held, at window pixel (x, y): the
    // server plans a way there. Without it such a press is an ordinary one.
    std::function<void(int x, int y)> on_shift_press;

    // When set, a turn and a reach first ask it whether the motion from the
    // arm as it is to the arm as it would be is free; the line of the first
    // obstacle it would enter refuses the move ("Blocked by obstacle N"),
    // and the arm stays where it was.
    std::function<std::optional<int>(const Arm& before, const Arm& after)> blocked_by;

    // Called after "Blocked by obstacle N" with N: the server shows it in
    // its window too.
    std::function<void(int obstacle)> on_blocked;
};

// Turns one joint (axis 0..2 for joints 1..3) by delta degrees, recomputes the
// arm and runs the after-move update: the paint dot, then the refresh. A turn
// that blocked_by refuses changes nothing.
void rotate_joint(ArmSession& session, double delta_degrees, int axis);

// True, after "Blocked by obstacle N", when blocked_by refuses the motion
// from the session's arm to after.
bool report_blocked(ArmSession& session, const Arm& after);

// Sets joints 1 to 3 to these angles exactly, printing a turn's line for
// each joint whose angle changes, and runs the after-move update once: a
// controller's step through joint space.
void pose_joints(ArmSession& session, const std::array<double, 3>& angles);

// A zero turn of joint 1 whose kinematics the caller has already run on
// posed: the same line and dot as rotate_joint(session, 0.0, 0), but no
// refresh, which the caller makes once for many such poses (the client
// applying a burst of messages).
void take_posed_arm(ArmSession& session, const Arm& posed);

// Records the dot under the tip unless the trail has it; prints line first.
void record_tip_dot(ArmSession& session, const char* line);
