// Move times in the programs' real windows: the server's, the client's and the
// standalone painter's, each against a trail of N reachable dots.
//
// Run under an X server (e.g. xvfb-run -s "-screen 0 1280x1024x24"):
//   draw_bench [server] [client] [painter] [--moves M] [--sizes N,N,...]
// A move is the model update with the duplicate test of the new tip dot, then
// the refresh (Fl::redraw, Fl::check); XSync waits until the X server has
// drawn it. Prints, per program and trail size, the median move time and its
// ratio to the median with an empty trail.
#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arm/arm_session.h"
#include "arm/paint_trail.h"
#include "canvas/canvas_window.h"
#include "canvas/fltk_display.h"
#include "client/mirror_loop.h"
#include "platform/console.h"
#include "server/server_window.h"
#include "solo/painter.h"
#include "solo/painter_window.h"
#include "wire/joint_state_message.h"

namespace {

SilentConsole silent;
FltkDisplay display;  // Fl::redraw then Fl::check, as the programs refresh

// N distinct dots the brush could leave: tips spread evenly over the disc of
// radius 325 around joint 1, down to 50 below it.
void fill_trail(PaintTrail& trail, std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-325.0, 325.0);
    while (trail.size() < n) {
        const double x = coordinate(random), y = coordinate(random);
        if (x * x + y * y > 325.0 * 325.0 || y < -50.0) continue;
        trail.add(dot_at(x, y));
    }
}

// Lets the toolkit map the window and draw it whole before timing starts.
void settle() {
    for (int i = 0; i < 20; ++i) {
        Fl::check();
        XSync(fl_display, False);
    }
}

double median_move_ms(const std::function<void(int)>& move, int moves) {
    for (int i = 0; i < 5; ++i) move(i);  // warm-up: the two tip dots exist after this
    XSync(fl_display, False);
    std::vector<double> times;
    for (int i = 0; i < moves; ++i) {
        const auto start = std::chrono::steady_clock::now();
        move(i);
        XSync(fl_display, False);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// Shows the window, times the moves in it, and closes it again.
double time_in_window(Fl_Window* window, const std::function<void(int)>& move, int moves) {
    window->show();
    settle();
    const double ms = median_move_ms(move, moves);
    window->hide();
    Fl::check();
    delete window;
    return ms;
}

// The server: "J1 -" and "J1 +" in turn with the brush down.
double time_server(std::size_t dots, int moves) {
    ArmSession session(silent, display);
    ServerPanel panel(session);
    fill_trail(session.paint_trail, dots, 1);
    session.painting = true;
    return time_in_window(
        build_server_window(panel).window, [&](int i) { press_joint_button(panel, 0, i % 2 ? -1.0 : 1.0); }, moves);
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
    return time_in_window(
        window, [&](int i) { apply_joint_state(mirror, i % 2 ? first : second); }, moves);
}

// The standalone painter: Joint 1 "-" and "+" in turn with the brush down.
double time_painter(std::size_t dots, int moves) {
    Painter painter(silent, display);
    fill_trail(painter.paintDots, dots, 1);
    painter.painting = true;
    return time_in_window(
        buildPainterWindow(painter), [&](int i) { rotateJoint(painter, i % 2 ? -1.0 : 1.0, 0); }, moves);
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, std::function<double(std::size_t, int)>> timers{
        {"server", time_server}, {"client", time_client}, {"painter", time_painter}};
    std::vector<std::string> programs;
    std::vector<std::size_t> sizes = {0, 1000, 10000, 100000, 150000};
    int moves = 200;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--moves") && i + 1 < argc) {
            moves = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
            sizes.clear();
            for (const char* p = argv[++i]; p; p = std::strchr(p, ',')) {
                if (*p == ',') ++p;
                sizes.push_back(std::strtoul(p, nullptr, 10));
            }
        } else if (timers.count(argv[i])) {
            programs.push_back(argv[i]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (programs.empty()) programs = {"server", "client", "painter"};
    fl_open_display();

    std::printf("%-8s %8s %12s %8s\n", "program", "dots", "median ms", "ratio");
    for (const std::string& program : programs) {
        double empty = 0;
        for (std::size_t dots : sizes) {
            const double ms = timers.at(program)(dots, moves);
            if (dots == 0) empty = ms;
            std::printf("%-8s %8zu %12.3f %8.2f\n", program.c_str(), dots, ms, empty > 0 ? ms / empty : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
