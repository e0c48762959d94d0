/*
 * Builds the painter's window as one FLTK group and connects its seven buttons to the painter. The
 * button callbacks ignore their arguments and reach the painter through the shared shownPainter,
 * which has to be set before the window can deliver events. Labels count joints from 1, while the
 * calls count them from 0, and each press passes a turn of 1 or -1.
 */
#include "solo/painter_window.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

#include "canvas/arm_window.h"
#include "solo/painter_widgets.h"

namespace {

using painter_canvas::shownPainter;

// "-" turns a joint counter-clockwise on screen, "+" clockwise.
void joint1Minus(Fl_Widget*, void*) { rotateJoint(*shownPainter, 1, 0); }
void joint1Plus(Fl_Widget*, void*) { rotateJoint(*shownPainter, -1, 0); }
void joint2Minus(Fl_Widget*, void*) { rotateJoint(*shownPainter, 1, 1); }
void joint2Plus(Fl_Widget*, void*) { rotateJoint(*shownPainter, -1, 1); }
void joint3Minus(Fl_Widget*, void*) { rotateJoint(*shownPainter, 1, 2); }
void joint3Plus(Fl_Widget*, void*) { rotateJoint(*shownPainter, -1, 2); }
void paintPressed(Fl_Widget*, void*) { togglePainting(*shownPainter); }

// The button joins whichever FLTK group is open, so this works only before window->end(). FLTK
// keeps the label pointer without copying the text, so pass a literal or other lasting string.
void addButton(int x, int y, const char* label, Fl_Callback* callback) {
    auto* button = new Fl_Button(x, y, 60, 30, label);
    button->callback(callback);
}

}  // namespace

ArmWindow* buildPainterWindow(Painter& painter) {
    // Widgets are created in drawing order; they live until the process ends.
    // Double-buffered: a move's fills never show on screen before the kept
    // picture is copied over them.
    auto* window = new ArmWindow(10, 10, 950, 700, "Tintlimb");
    new painter_canvas::FillBackground(0, 0, window->w(), window->h());
    // Inset by one pixel on each side of the 890 x 488 frame: 30 + 1 = 31 and 890 - 2 = 888.
    new painter_canvas::FillBoxBackground(31, 31, 888, 486);
    auto* frame = new Fl_Box(30, 30, 890, 488, "");
    frame->box(FL_DOWN_FRAME);
    auto* panel = new Fl_Box(30, 548, 890, 122, "");
    panel->box(FL_DOWN_BOX);
    new painter_canvas::Drawing(1, 1, 4, 5);
    new painter_canvas::CreateBase(450, 470, 50, 30);

    // Only the address is kept, so painter must outlive the window.
    shownPainter = &painter;

    new Fl_Box(215, 550, 30, 15, "Joint 1");
    addButton(150, 570, "-", joint1Minus);
    addButton(250, 570, "+", joint1Plus);
    new Fl_Box(460, 550, 30, 15, "Joint 2");
    addButton(395, 570, "-", joint2Minus);
    addButton(495, 570, "+", joint2Plus);
    new Fl_Box(705, 550, 30, 15, "Joint 3");
    addButton(640, 570, "-", joint3Minus);
    addButton(740, 570, "+", joint3Plus);
    addButton(445, 610, "Paint", paintPressed);

    window->end();
    return window;
}
