// Move times in the server's and the client's windows; see draw_timing.h.
#include "bench/draw/draw_timing.h"

#include "arm/arm_session.h"
#include "canvas/canvas_window.h"
#include "wire/joint_state_message.h"
#include "client/mirror_loop.h"
#include "server/server_window.h"

namespace {

using namespace draw_bench;

SilentConsole silent;
FltkDisplay display;  // Fl::redraw then Fl::check, as the programs refresh

// The server: "J1 -" and "J1 +" in turn with the brush down.
double time_server(std::size_t dots, int moves) {
    ArmSession session(silent, display);
    ServerPanel panel(session);
    fill_trail(session.paint_trail, dots, 1);
    session.painting = true;
    Fl_Double_Window* window = build_server_window(panel);
    window->show();
    settle();
    const double ms = median_move_ms([&](int i) { press_joint_button(panel, 0, i % 2 ? -1.0 : 1.0); }, moves);
    window->hide();
    Fl::check();
    delete window;
    return ms;
}

// The client: two painting messages in turn, each applied as one received.
double time_client(std::size_t dots, int moves) {
    ArmSession session(silent, display);
    ClientMirror mirror(session);
    fill_trail(session.paint_trail, dots, 1);
    Arm pose = make_start_arm();
    forward_kinematics(pose);
    const std::string first = format_joint_state(pose, true);
    pose.links[1].params.angle += 1.0;
    forward_kinematics(pose);
    const std::string second = format_joint_state(pose, true);
    Fl_Double_Window* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->end();
    window->show();
    settle();
    const double ms = median_move_ms([&](int i) { apply_joint_state(mirror, i % 2 ? first : second); }, moves);
    window->hide();
    Fl::check();
    delete window;
    return ms;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv, {{"server", time_server}, {"client", time_client}}); }
