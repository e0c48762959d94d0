#include "client/mirror_events.h"

#include <FL/Fl.H>

#include "platform/net.h"
#include "platform/timed_socket.h"
#include "wire/viewer_stream.h"

namespace {

constexpr double kReconnectInterval = 1.0;  // seconds between two attempts
// A connect that takes longer than this counts as failed, so that an attempt
// never holds the window for long.
constexpr int kConnectTimeoutMs = 250;

bool socket_readable = false;
bool attempt_due = false;

void note_readable(int, void*) { socket_readable = true; }
void note_attempt_due(void*) { attempt_due = true; }

}  // namespace

void say_hello(int connect_socket) {
    send_bytes(connect_socket, kViewerHello.data(), static_cast<int>(kViewerHello.size()));
}

int mirror_loop(ClientMirror& mirror, HeldConsole& console, int connect_socket, const ReconnectPlan& reconnect) {
    // The watch and the timer only note what is due. A message's refresh runs
    // Fl::check(), and so may a mouse handler's reach: a receive or a new
    // connection handled from inside them would print its lines among the
    // current move's and change the arm in the middle of it. Both are
    // therefore handled here, at the top of the loop, between two moves.
    int socket = connect_socket;
    int attempts = 0;
    Fl::add_fd(socket, FL_READ, note_readable);
    while (Fl::wait()) {  // false once no window is shown
        if (socket_readable) {
            socket_readable = false;
            // Everything the receive prints (and whatever the handlers its
            // refresh runs print, in order) leaves in one write.
            console.hold();
            const bool connected = mirror_receive(
                mirror, [socket](char* buffer, int capacity) { return receive_bytes(socket, buffer, capacity); });
            console.release();
            if (connected) continue;
            // An ended connection stays readable: stop watching it, or the
            // loop would spin.
            Fl::remove_fd(socket);
            if (!reconnect.enabled) continue;
            close_socket(socket);
            socket = kInvalidSocket;
            attempts = 0;
            Fl::add_timeout(kReconnectInterval, note_attempt_due);
        }
        if (attempt_due) {
            attempt_due = false;
            console.print("Reconnecting to %s (attempt %d)\n", reconnect.host_name.c_str(), ++attempts);
            socket = connect_within(reconnect.host_name, reconnect.port.c_str(), kConnectTimeoutMs);
            if (socket == kInvalidSocket) {
                Fl::add_timeout(kReconnectInterval, note_attempt_due);
                continue;
            }
            say_hello(socket);
            forget_picture(mirror);
            mirror.session.display.refresh();
            Fl::add_fd(socket, FL_READ, note_readable);
        }
    }
    return 0;
}
