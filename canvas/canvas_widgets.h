// The three widgets that make up the arm canvas of the server and the client.
// They hold no state of their own: each draw reads the session's arm, trail
// and brush flag. The standalone painter has widgets of the same names
// (painter_canvas); each family keeps to its own namespace.
#pragma once

#include <FL/Fl_Widget.H>

#include "arm/arm_session.h"
#include "canvas/trail_backdrop.h"

namespace arm_canvas {

// The mouse area of the canvas: pushes and drags send the tip to the pointer.
class FillBoxBackground : public Fl_Widget {
public:
    FillBoxBackground(int x, int y, int w, int h, ArmSession& session);
    void draw() override;
    int handle(int event) override;

private:
    ArmSession& session_;
    bool planned_gesture_ = false;  // pressed with Shift: drags do nothing
};

// The paint trail and the arm. Its own box is tiny; it draws across the whole
// canvas in window coordinates, and its window (ArmWindow) makes every
// expose include it. Everything under the arm (the background
// picture and the trail) is kept in an image and copied, so a redraw does not
// walk the trail.
class Drawing : public Fl_Widget {
public:
    Drawing(int x, int y, int w, int h, ArmSession& session);
    void draw() override;

private:
    ArmSession& session_;
    TrailBackdrop backdrop_;
};

// The white block under joint 1.
class CreateBase : public Fl_Widget {
public:
    CreateBase(int x, int y, int w, int h);
    void draw() override;
};

}  // namespace arm_canvas
