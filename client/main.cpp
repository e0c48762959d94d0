// tintlimb-client: asks for the server's address, connects, and mirrors the
// server's arm and painting in a window of its own until the server goes away.
#include <FL/Fl.H>

#include <iostream>

#include "canvas/canvas_window.h"
#include "client/mirror_loop.h"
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
    Fl_Double_Window* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->end();
    window->show();
    display.refresh();

    // The window is serviced only inside the refreshes between two receives.
    static ClientMirror mirror(session);
    const int connect_socket = connection.connect_socket;
    mirror_loop(mirror, [connect_socket](char* buffer, int capacity) {
        return receive_bytes(connect_socket, buffer, capacity);
    });

    // The server has gone: keep showing the last picture until the window is
    // closed (at once, if the user closed it while mirroring).
    return Fl::run();
}
