// The standalone painter's window with a seeded trail and pose; see
// trail_probe.h. Usage: painter_trail_probe <dotwise|kept> <seed> <drawn|reshown>
#include <FL/fl_draw.H>

#include "canvas/fltk_display.h"
#include "solo/painter.h"
#include "canvas/pixel_drawing.h"
#include "solo/painter_picture.h"
#include "solo/painter_widgets.h"
#include "solo/painter_window.h"
#include "tests/canvas/trail_probe.h"

namespace {

using namespace trail_probe;

// The dots and the arm drawn from scratch: every dot in order, then the arm.
class DotwiseDrawing : public Fl_Widget {
public:
    // The box given here does not limit the picture: draw() never reads it and places everything
    // at the dots' and the arm's own pixel positions.
    explicit DotwiseDrawing(Painter& painter) : Fl_Widget(1, 1, 4, 5), painter_(painter) {}
    void draw() override {
        fl_color(FL_WHITE);
        for (const CanvasPoint& dot : painter_.paintDots.dots()) fl_pie(dot.x, dot.y, 10, 10, 0, 360);
        const PainterPicture picture = picturePainterArm(painter_.arm);
        draw_white_lines(picture.links);
        draw_white_discs(picture.joints);
    }

private:
    // Not owned; the painter must outlive the widget, as the static one in main does.
    Painter& painter_;
};

SilentConsole silent;
FltkDisplay display;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <dotwise|kept> <seed> <drawn|reshown>\n", argv[0]);
        return 2;
    }
    static Painter painter(silent, display);
    Fl_Window* window = buildPainterWindow(painter);
    if (!std::strcmp(argv[1], "dotwise")) {
        // Done before run shows the window, so the replacement draws from the first frame. The
        // loop stops at the first match because the swap changes the child list it walks.
        for (int i = 0; i < window->children(); ++i)
            if (dynamic_cast<Drawing*>(window->child(i))) {
                swap_child(*window, window->child(i), new DotwiseDrawing(painter));
                break;
            }
    }
    static DotStream dots(std::strtoul(argv[2], nullptr, 10));
    painter.painting = true;
    // Needs no capture because painter is static. Joint and angle come from the same generator as
    // the dots, so one seed repeats the whole sequence of dots and poses, with either trail
    // widget.
    auto move = [](std::mt19937& random) {
        const int joint = std::uniform_int_distribution<int>(0, 2)(random);
        const double degrees = std::uniform_int_distribution<int>(-25, 25)(random);
        rotateJoint(painter, degrees, joint);
    };
    return run({window, &painter.paintDots, move}, dots, argv[3]);
}
