// tintlimb-server: the arm with its controls; every move is streamed to one
// client.
#include <FL/Fl.H>

#include "canvas/canvas_window.h"
#include "platform/console.h"
#include "server/server_window.h"

int main() {
    // --- Network start-up: wait for the one client before any window exists. ---

    static StdoutConsole console;
    static FltkDisplay display;
    static ArmSession session(console, display);
    static ServerPanel panel(session);

    Fl_Double_Window* window = build_server_window(panel);
    window->show();

    // --- The sender thread starts here, once the window is shown. ---

    return Fl::run();
}
