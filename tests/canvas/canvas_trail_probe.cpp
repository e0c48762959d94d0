// The server's or the client's window with a seeded trail and pose; see
// trail_probe.h. Usage: canvas_trail_probe <server|client> <dotwise|kept> <seed> <drawn|reshown>
#include <FL/fl_draw.H>

#include "arm/arm_session.h"
#include "canvas/arm_picture.h"
#include "canvas/canvas_widgets.h"
#include "canvas/canvas_window.h"
#include "canvas/pixel_drawing.h"
#include "server/panel_actions.h"
#include "server/server_window.h"
#include "tests/canvas/trail_probe.h"

namespace {

using namespace trail_probe;

// The trail and the arm drawn from scratch: every dot in order, then the arm.
class DotwiseDrawing : public Fl_Widget {
public:
    explicit DotwiseDrawing(ArmSession& session) : Fl_Widget(1, 1, 4, 5), session_(session) {}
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

SilentConsole silent;
FltkDisplay display;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <server|client> <dotwise|kept> <seed> <drawn|reshown>\n", argv[0]);
        return 2;
    }
    const bool server = !std::strcmp(argv[1], "server");
    static ArmSession session(silent, display);
    static ServerPanel panel(session);
    Fl_Double_Window* window =
        server ? build_server_window(panel) : build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->end();
    if (!std::strcmp(argv[2], "dotwise")) {
        for (int i = 0; i < window->children(); ++i)
            if (dynamic_cast<Drawing*>(window->child(i))) {
                swap_child(*window, window->child(i), new DotwiseDrawing(session));
                break;
            }
    }
    static DotStream dots(std::strtoul(argv[3], nullptr, 10));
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
    return run({window, &session.paint_trail, move}, dots, argv[4]);
}
