#include "canvas/whole_expose_window.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

void WholeExposeWindow::draw() {
    if ((damage() & FL_DAMAGE_EXPOSE) == 0) {
        Fl_Double_Window::draw();
        return;
    }
    // The clip is the exposed area; lifting it lets every child draw, the
    // trail's widget among them, in its usual order.
    fl_push_no_clip();
    Fl_Double_Window::draw();
    fl_pop_clip();
}
