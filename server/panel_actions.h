// What the server's buttons do, apart from the toolkit: every control that
// moves the arm ends by publishing the arm's new state to the client.
#pragma once

#include <functional>

#include "arm/arm_session.h"
#include "control/arm_report.h"

struct ServerPanel {
    explicit ServerPanel(ArmSession& session_) : session(session_) {}

    ArmSession& session;
    bool delayed_send = false;  // the Delay check button

    // Queues the arm's current state for the client; empty until connected.
    std::function<void()> publish_state;
    // Empties the trail and queues the clear for the viewers; empty until connected.
    std::function<void()> publish_clear;
    // Where the control port reads the arm without waiting for the window
    // (none: no control port).
    ArmBoard* board = nullptr;
    // The Release button: lets the controller holding the arm go.
    std::function<void()> release_controller;
};

// Posts the arm and the brush as they are now to the panel's board: after
// every published state and every switch of the brush.
void report_arm_state(ServerPanel& panel);

// "J1 -" turns joint 1 by +1 degree, "J1 +" by -1 (axis 0); likewise joints 2 and 3.
void press_joint_button(ServerPanel& panel, int axis, double delta_degrees);

// Left/Right/Up/Down: the tip moves one pixel. A reach that gets there has
// published its state already; the button publishes once more either way.
void press_jog_button(ServerPanel& panel, double dx, double dy);

// Brush down or up: only the brush size on screen changes.
void toggle_painting(ServerPanel& panel);

// The Clear button and Ctrl+N: the picture is emptied at once (its memory
// freed) and every viewer clears its own after the states queued before.
// The arm and the brush stay as they are.
void press_clear(ServerPanel& panel);

// Later messages leave two seconds late, or at once again.
void toggle_delay(ServerPanel& panel);
