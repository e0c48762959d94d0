#include "client/mirror_events.h"

#include <FL/Fl.H>

#include "platform/net.h"

namespace {

bool socket_readable = false;

void note_readable(int, void*) { socket_readable = true; }

}  // namespace

int mirror_loop(ClientMirror& mirror, int connect_socket) {
    // The watch only notes that bytes are waiting. A message's refreshes run
    // Fl::check(), and so may a mouse handler's reach: a receive handled from
    // inside them would print its lines among the current move's and apply a
    // pose in the middle of it. Receives are therefore handled here, at the
    // top of the loop, one per wake-up, between two moves.
    Fl::add_fd(connect_socket, FL_READ, note_readable);
    while (Fl::wait()) {  // false once no window is shown
        if (!socket_readable) continue;
        socket_readable = false;
        const bool connected = mirror_receive(mirror, [connect_socket](char* buffer, int capacity) {
            return receive_bytes(connect_socket, buffer, capacity);
        });
        // An ended connection stays readable: stop watching it, or the
        // loop would spin.
        if (!connected) Fl::remove_fd(connect_socket);
    }
    return 0;
}
