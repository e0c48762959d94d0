// tintlimb: a single-window painter. Six buttons turn the arm's joints a degree
// at a time, a push or drag on the canvas sends the brush tip to the pointer,
// and the Paint button puts the brush down or lifts it.
#include <FL/Fl.H>

#include "canvas/fltk_display.h"
#include "platform/console.h"
#include "solo/painter.h"
#include "solo/painter_window.h"

namespace {

StdoutConsole console;
FltkDisplay refresher;  // every move ends by showing its new pose at once

}  // namespace

int main(int, char**) {
    static Painter painter(console, refresher);
    Fl_Window* window = buildPainterWindow(painter);
    window->show();
    return Fl::run();
}
