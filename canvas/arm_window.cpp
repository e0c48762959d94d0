#include "canvas/arm_window.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>

void ArmWindow::draw() {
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

int ArmWindow::handle(int event) {
    // A key the focused widget leaves alone comes back to the window as a
    // shortcut; Ctrl+S is taken here, everything else goes on as before.
    const bool key = event == FL_KEYBOARD || event == FL_SHORTCUT;
    if (key && on_save_key && (Fl::event_state() & FL_CTRL) != 0 &&
        (Fl::event_key() == 's' || Fl::event_key() == 'S')) {
        on_save_key();
        return 1;
    }
    if (key && on_clear_key && (Fl::event_state() & FL_CTRL) != 0 &&
        (Fl::event_key() == 'n' || Fl::event_key() == 'N')) {
        on_clear_key();
        return 1;
    }
    return Fl_Double_Window::handle(event);
}
