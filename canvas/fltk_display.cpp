/*
 * Marks first and checks second, since Fl::redraw itself paints nothing.
 */
#include "canvas/fltk_display.h"

#include <FL/Fl.H>

void FltkDisplay::refresh() {
    Fl::redraw();
    Fl::check();
}
