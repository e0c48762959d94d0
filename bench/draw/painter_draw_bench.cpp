// Move times in the standalone painter's window; see draw_timing.h.
#include "bench/draw/draw_timing.h"

#include "canvas/fltk_display.h"
#include "solo/painter.h"
#include "solo/painter_window.h"

namespace {

using namespace draw_bench;

SilentConsole silent;
FltkDisplay display;

// The standalone painter: Joint 1 "-" and "+" in turn with the brush down.
double time_painter(std::size_t dots, int moves) {
    Painter painter(silent, display);
    fill_trail(painter.paintDots, dots, 1);
    painter.painting = true;
    Fl_Window* window = buildPainterWindow(painter);
    window->show();
    settle();
    const double ms = median_move_ms([&](int i) { rotateJoint(painter, i % 2 ? -1.0 : 1.0, 0); }, moves);
    window->hide();
    Fl::check();
    delete window;
    return ms;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv, {{"painter", time_painter}}); }
