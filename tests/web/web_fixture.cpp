// A stand-in for the sharing server in the browser test: the client's canvas
// window (the same widgets and background picture as tintlimb-client) shows
// scripted arm states, and a hub with the web view publishes each of them to
// browsers. Standard input gives one state a line, "J1 J2 J3 PAINT" in
// degrees and 0/1; each applied line prints "applied N DOTS". Usage:
// web_fixture PORT (0: any free port, printed in the "Web view on" line).
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "arm/arm_session.h"
#include "canvas/arm_window.h"
#include "canvas/canvas_window.h"
#include "canvas/fltk_display.h"
#include "hub/viewer_hub.h"
#include "platform/data_files.h"
#include "web/web_routes.h"
#include "web/web_service.h"
#include "wire/joint_state_message.h"
#include "wire/viewer_stream.h"

namespace asio = boost::asio;

namespace {

StdoutConsole console;
FltkDisplay display;
asio::io_context io;
ViewerHub* hub = nullptr;
ArmSession* session = nullptr;
std::string line_so_far;
int applied = 0;

void apply_line(const std::string& line) {
    std::istringstream in(line);
    double j1 = 0, j2 = 0, j3 = 0;
    int paint = 0;
    if (!(in >> j1 >> j2 >> j3 >> paint)) return;
    Arm& arm = session->arm;
    arm.links[1].params.angle = j1;
    arm.links[2].params.angle = j2;
    arm.links[3].params.angle = j3;
    forward_kinematics(arm);
    HubState state;
    if (paint == 1) {
        const CanvasPoint dot = dot_at(arm.tip().x, arm.tip().y);
        if (session->paint_trail.add(dot)) state.new_dots.push_back(dot);
    }
    state.legacy_text = format_joint_state(arm, paint == 1);
    state.exact_text = format_exact_joint_state(arm, paint == 1);
    asio::post(io, [state]() mutable {
        hub->publish(std::move(state));
        hub->service(0);
    });
    Fl::redraw();
    std::printf("applied %d %zu\n", ++applied, session->paint_trail.size());
    std::fflush(stdout);
}

void on_input(FL_SOCKET fd, void*) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        Fl::remove_fd(fd);
        return;
    }
    line_so_far.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = line_so_far.find('\n')) != std::string::npos;) {
        apply_line(line_so_far.substr(0, end));
        line_so_far.erase(0, end + 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    static ArmSession arm_session(console, display);
    session = &arm_session;
    static ViewerHub viewer_hub(HubSettings{}, console);
    hub = &viewer_hub;
    WebServiceLinks links{viewer_hub, [] { return 0u; }, [] { hub->service(0); }, console};
    const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
    if (start_web_service(io,
                          asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                          links,
                          read_whole_file(locate_data_file("background2.png"))) == 0)
        return 1;
    auto work = asio::make_work_guard(io);
    std::thread network([] { io.run(); });
    network.detach();  // runs until the program ends

    ArmWindow* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", arm_session);
    window->show();
    Fl::add_fd(0, FL_READ, on_input);
    return Fl::run();
}
