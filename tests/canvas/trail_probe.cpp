// A program's real window with a seeded trail and pose, for the screenshot
// comparison of trail_picture_test.py.
//   trail_probe <server|client|painter> <dotwise|kept> <seed> <drawn|reshown>
//
// The probe builds the server's, the client's or the standalone painter's
// window, paints a seeded trail and poses the arm, partly before the window is
// first shown and partly after (one batch of dots per redraw), and optionally
// hides the window and shows it again (a new X window) with more dots painted
// while it was hidden. It then prints "ready" and runs the event loop.
// "dotwise" swaps the trail widget for one that draws every dot in order on
// every redraw, as the programs did before they kept an image: the reference
// picture.
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "arm/arm_session.h"
#include "arm/paint_trail.h"
#include "canvas/arm_picture.h"
#include "canvas/canvas_widgets.h"
#include "canvas/canvas_window.h"
#include "canvas/fltk_display.h"
#include "canvas/pixel_drawing.h"
#include "platform/console.h"
#include "server/panel_actions.h"
#include "server/server_window.h"
#include "solo/painter.h"
#include "solo/painter_picture.h"
#include "solo/painter_widgets.h"
#include "solo/painter_window.h"

namespace {

SilentConsole silent;
FltkDisplay display;

// Dots of tips spread over the disc of radius 325 around joint 1, down to 50
// below it, with repeats left to the trail.
class DotStream {
public:
    explicit DotStream(unsigned seed) : random_(seed) {}
    CanvasPoint next() {
        std::uniform_real_distribution<double> coordinate(-325.0, 325.0);
        for (;;) {
            const double x = coordinate(random_), y = coordinate(random_);
            if (x * x + y * y <= 325.0 * 325.0 && y >= -50.0) return dot_at(x, y);
        }
    }
    std::mt19937& random() { return random_; }

private:
    std::mt19937 random_;
};

void settle() {
    for (int i = 0; i < 30; ++i) Fl::check();
}

// Puts replacement where the window's first child of type Original was.
template <class Original>
void swap_trail_widget(Fl_Window& window, Fl_Widget* replacement) {
    for (int i = 0; i < window.children(); ++i) {
        Fl_Widget* original = window.child(i);
        if (!dynamic_cast<Original*>(original)) continue;
        window.remove(original);
        window.insert(*replacement, i);
        return;
    }
}

struct Steps {
    Fl_Window* window;
    PaintTrail* trail;
    std::function<void(std::mt19937&)> move;  // one real move of the program (brush down)
};

int run(const Steps& steps, DotStream& dots, const char* phase) {
    for (int i = 0; i < 20000; ++i) steps.trail->add(dots.next());
    steps.window->show();
    settle();
    for (int batch = 0; batch < 10; ++batch) {  // new dots over a drawn window
        for (int i = 0; i < 200; ++i) steps.trail->add(dots.next());
        Fl::redraw();
        Fl::check();
        steps.move(dots.random());
    }
    if (!std::strcmp(phase, "reshown")) {
        steps.window->hide();
        settle();
        for (int i = 0; i < 3000; ++i) steps.trail->add(dots.next());
        steps.window->show();
        settle();
        for (int i = 0; i < 20; ++i) steps.move(dots.random());
    }
    Fl::redraw();
    settle();
    std::printf("ready %zu\n", steps.trail->size());
    std::fflush(stdout);
    return Fl::run();
}

// The server's or the client's trail and arm drawn from scratch: every dot in
// order, then the arm.
class DotwiseArmDrawing : public Fl_Widget {
public:
    explicit DotwiseArmDrawing(ArmSession& session) : Fl_Widget(1, 1, 4, 5), session_(session) {}
    void draw() override {
        fl_color(FL_WHITE);
        for (const CanvasPoint& dot : session_.paint_trail.dots()) fl_pie(dot.x, dot.y, 10, 10, 0, 360);
        const ArmPicture picture = picture_arm(session_.arm, session_.painting);
        draw_white_lines(picture.links);
        draw_white_discs(picture.joints);
        draw_white_discs(&picture.brush, 1);
    }

private:
    ArmSession& session_;
};

// The painter's dots and arm drawn from scratch: every dot in order, then the arm.
class DotwisePainterDrawing : public Fl_Widget {
public:
    explicit DotwisePainterDrawing(Painter& painter) : Fl_Widget(1, 1, 4, 5), painter_(painter) {}
    void draw() override {
        fl_color(FL_WHITE);
        for (const CanvasPoint& dot : painter_.paintDots.dots()) fl_pie(dot.x, dot.y, 10, 10, 0, 360);
        const PainterPicture picture = picturePainterArm(painter_.arm);
        draw_white_lines(picture.links);
        draw_white_discs(picture.joints);
    }

private:
    Painter& painter_;
};

int probe_arm_window(bool server, bool dotwise, DotStream& dots, const char* phase) {
    static ArmSession session(silent, display);
    static ServerPanel panel(session);
    Fl_Double_Window* window = server ? build_server_window(panel).window
                                      : build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->end();
    if (dotwise) swap_trail_widget<arm_canvas::Drawing>(*window, new DotwiseArmDrawing(session));
    // The server's brush is down (the 20-pixel brush is drawn); the client's
    // dots come from messages, which record the tip with painting left off.
    session.painting = server;
    auto move = [](std::mt19937& random) {
        const int axis = std::uniform_int_distribution<int>(0, 2)(random);
        const double degrees = std::uniform_int_distribution<int>(-25, 25)(random);
        rotate_joint(session, degrees, axis);
        if (!session.painting) record_tip_dot(session, "added in drawing 0\n");
        display.refresh();
    };
    return run({window, &session.paint_trail, move}, dots, phase);
}

int probe_painter_window(bool dotwise, DotStream& dots, const char* phase) {
    static Painter painter(silent, display);
    Fl_Window* window = buildPainterWindow(painter);
    if (dotwise) swap_trail_widget<painter_canvas::Drawing>(*window, new DotwisePainterDrawing(painter));
    painter.painting = true;
    auto move = [](std::mt19937& random) {
        const int joint = std::uniform_int_distribution<int>(0, 2)(random);
        const double degrees = std::uniform_int_distribution<int>(-25, 25)(random);
        rotateJoint(painter, degrees, joint);
    };
    return run({window, &painter.paintDots, move}, dots, phase);
}

}  // namespace

int main(int argc, char** argv) {
    const bool known = argc == 5 && (!std::strcmp(argv[1], "server") || !std::strcmp(argv[1], "client") ||
                                     !std::strcmp(argv[1], "painter"));
    if (!known) {
        std::fprintf(stderr, "usage: %s <server|client|painter> <dotwise|kept> <seed> <drawn|reshown>\n", argv[0]);
        return 2;
    }
    const bool dotwise = !std::strcmp(argv[2], "dotwise");
    static DotStream dots(std::strtoul(argv[3], nullptr, 10));
    if (!std::strcmp(argv[1], "painter")) return probe_painter_window(dotwise, dots, argv[4]);
    return probe_arm_window(!std::strcmp(argv[1], "server"), dotwise, dots, argv[4]);
}
