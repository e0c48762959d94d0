// tintlimb-server: the arm with its controls; every move is streamed to one
// client.
#include <FL/Fl.H>

#include <iostream>

#include "canvas/canvas_window.h"
#include "canvas/window_picture.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/tcp_link.h"
#include "server/sender.h"
#include "server/server_window.h"

namespace {

const ProgramAbout kAbout{"tintlimb-server",
                          "Usage: tintlimb-server [OPTION]\n"
                          "A simulated three-joint arm holding a brush over a canvas. Waits for one\n"
                          "client (tintlimb-client) on TCP port 27015, then opens its window and sends\n"
                          "the client every new arm state. Ctrl+S saves the window's picture as a PNG\n"
                          "file in the working directory.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"
                          "\n"
                          "The background picture background.png is read from the working directory,\n"
                          "or else from the installed data folder.\n"};

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv, kAbout, {}, 0, std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    // --- Network start-up: wait for the one client before any window exists. ---
    static StdoutConsole console;
    const NetworkStartup startup = network_startup(console);
    if (startup.client_socket < 0) return startup.exit_status;
    static FltkDisplay display;
    static ArmSession session(console, display);
    static ServerPanel panel(session);
    // Left allocated at exit on purpose: the sender thread may still use it.
    ServerLink& link = make_server_link(startup.client_socket);
    panel.publish_state = [&link] { queue_joint_state(link, session.arm, session.painting, panel.delayed_send); };
    session.on_reached = panel.publish_state;

    ArmWindow* window = build_server_window(panel);
    window->on_save_key = [window] { save_window_picture(*window, "server", console); };
    window->show();

    // --- The sender thread starts here, once the window is shown. ---
    start_sender_thread(link);

    return Fl::run();
}
