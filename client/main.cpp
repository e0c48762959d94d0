// tintlimb-client: asks for the server's address, connects, and mirrors the
// server's arm and painting in a window of its own until the server goes away.
#include <iostream>

#include "canvas/canvas_window.h"
#include "canvas/window_picture.h"
#include "client/mirror_events.h"
#include "client/server_connection.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/net.h"

namespace {

const ProgramAbout kAbout{"tintlimb-client",
    "Usage: tintlimb-client [OPTION] [HOST]\n"
    "Connects to a tintlimb-server on HOST (TCP port 27015) and mirrors its arm\n"
    "and painting in a window of its own. Without HOST it asks for the address.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "The background picture background2.png is read from the working directory,\n"
    "or else from the installed data folder.\n"};

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv, kAbout, {}, 1, std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    static StdoutConsole console;
    std::string host_name;
    if (!command_line.operands.empty()) {
        host_name = command_line.operands.front();
    } else {
        console.write("Enter IP address: ");
        host_name = read_host_name(std::cin);
    }
    const ServerConnection connection = connect_to_server(console, host_name);
    if (connection.connect_socket == kInvalidSocket) return connection.exit_status;

    // The client's arm moves only by messages: painting is never set here.
    static FltkDisplay display;
    static ArmSession session(console, display);
    ArmWindow* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->on_save_key = [window] { save_window_picture(*window, "client", console); };
    window->end();
    window->show();
    display.refresh();

    // Mirror the server inside the event loop; once it has gone, keep showing
    // the last picture. Closing the window ends the client at any time.
    static ClientMirror mirror(session);
    return mirror_loop(mirror, connection.connect_socket);
}
