// tintlimb-client: asks for the server's address, connects, and mirrors the
// server's arm and painting in a window of its own until the server goes away.
#include <iostream>

#include "canvas/canvas_window.h"
#include "client/mirror_events.h"
#include "client/server_connection.h"
#include "platform/console.h"
#include "platform/net.h"

int main() {
    static StdoutConsole console;
    console.write("Enter IP address: ");
    const std::string host_name = read_host_name(std::cin);
    const ServerConnection connection = connect_to_server(console, host_name);
    if (connection.connect_socket == kInvalidSocket) return connection.exit_status;

    // The client's arm moves only by messages: painting is never set here.
    static FltkDisplay display;
    static ArmSession session(console, display);
    Fl_Double_Window* window = build_canvas_window("Tintlimb 3.0 Client", "background2.png", session);
    window->end();
    window->show();
    display.refresh();

    // Mirror the server inside the event loop; once it has gone, keep showing
    // the last picture. Closing the window ends the client at any time.
    static ClientMirror mirror(session);
    return mirror_loop(mirror, connection.connect_socket);
}
