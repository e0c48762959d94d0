// The painter window's custom widgets. Each only draws, or turns mouse input
// into calls on the painter; none keeps any state of its own. The server and
// the client have widgets of the same names (arm_canvas); each family keeps
// to its own namespace.
#pragma once

#include <FL/Fl_Widget.H>

#include "canvas/trail_backdrop.h"
#include "solo/painter.h"

namespace painter_canvas {

// The one painter the widgets draw and move; set at start-up, before the
// window is shown, and kept for the whole run.
extern Painter* shownPainter;

// The green window background.
class FillBackground : public Fl_Widget {
public:
    FillBackground(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;
};

// The dark canvas; a push or drag on it sends the brush tip to the pointer.
class FillBoxBackground : public Fl_Widget {
public:
    FillBoxBackground(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;
    int handle(int event) override;
};

// The painted dots, the links and the joints, drawn over the whole canvas
// whatever the widget's own (tiny) box; its window (ArmWindow) makes
// every expose include it. Everything under the arm (the fills, the frames and
// the dots) is kept in an image and copied, so a redraw does not walk the dots.
class Drawing : public Fl_Widget {
public:
    Drawing(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;

private:
    TrailBackdrop backdrop;
};

// The white block under the base.
class CreateBase : public Fl_Widget {
public:
    CreateBase(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;
};

}  // namespace painter_canvas
