#include "client/mirror_events.h"

#include <FL/Fl.H>

#include <chrono>

#include "client/connection_status.h"
#include "platform/net.h"
#include "platform/timed_socket.h"
#include "wire/viewer_stream.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kReconnectInterval = std::chrono::seconds(1);  // between two attempts
// A connect that takes longer than this counts as failed, so that an attempt
// never holds the window for long.
constexpr int kConnectTimeoutMs = 250;

// The server answers a refused viewer's hello at once; a connection that has
// gone this long without a refusal token is taken.
constexpr double kRefusalWait = 0.5;

bool socket_readable = false;

void note_readable(int, void*) { socket_readable = true; }

// The status line's state, for the timeout that takes a new connection.
struct StatusLine {
    ClientMirror* mirror = nullptr;
    const std::function<void(const std::string&)>* show = nullptr;
    bool retrying = false;  // --reconnect
    LinkState state = LinkState::connected;

    void update() const {
        // A refused client that keeps trying says so all along, also while
        // the next server's answer is awaited.
        const bool refused_retrying = retrying && mirror->refusal;
        (*show)(connection_status_text(refused_retrying ? LinkState::reconnecting : state, mirror->refusal));
    }
};
StatusLine status_line;

void take_connection(void*) {
    status_line.mirror->refusal.reset();
    status_line.update();
}

// Waits for events, at most until the next attempt when one is planned.
// False once no window is shown.
bool wait_for_events(bool attempt_planned, Clock::time_point attempt_at) {
    if (!Fl::first_window()) return false;
    if (attempt_planned) {
        const double seconds = std::chrono::duration<double>(attempt_at - Clock::now()).count();
        Fl::wait(seconds > 0 ? seconds : 0.0);
    } else {
        Fl::wait();
    }
    return Fl::first_window() != nullptr;
}

}  // namespace

void say_hello(int connect_socket) {
    send_bytes(connect_socket, kViewerHello.data(), static_cast<int>(kViewerHello.size()));
}

int mirror_loop(ClientMirror& mirror, HeldConsole& console, int connect_socket, const ReconnectPlan& reconnect,
                const std::function<void(const std::string& text)>& show_status) {
    // The watch only notes that bytes are waiting, and the attempts are
    // timed by the loop's own waits. A message's refresh runs
    // Fl::check(), and so may a mouse handler's reach: a receive or a new
    // connection handled from inside them would print its lines among the
    // current move's and change the arm in the middle of it. Both are
    // therefore handled here, at the top of the loop, between two moves.
    int socket = connect_socket;
    int attempts = 0;
    // No connection yet: the server is waited for as one that has gone.
    bool attempt_planned = socket == kInvalidSocket;
    Clock::time_point attempt_at = Clock::now() + kReconnectInterval;
    if (socket != kInvalidSocket) Fl::add_fd(socket, FL_READ, note_readable);
    status_line = {
        &mirror, &show_status, reconnect.enabled, attempt_planned ? LinkState::reconnecting : LinkState::connected};
    status_line.update();
    while (wait_for_events(attempt_planned, attempt_at)) {
        if (socket_readable) {
            socket_readable = false;
            // Everything the receive prints (and whatever the handlers its
            // refresh runs print, in order) leaves in one write.
            console.hold();
            const bool connected = mirror_receive(
                mirror, [socket](char* buffer, int capacity) { return receive_bytes(socket, buffer, capacity); });
            console.release();
            if (mirror.refusal) {
                Fl::remove_timeout(take_connection);
                status_line.update();
            }
            if (connected) continue;
            // An ended connection stays readable: stop watching it, or the
            // loop would spin.
            Fl::remove_fd(socket);
            Fl::remove_timeout(take_connection);
            status_line.state = reconnect.enabled ? LinkState::reconnecting : LinkState::server_gone;
            status_line.update();
            if (!reconnect.enabled) continue;
            close_socket(socket);
            socket = kInvalidSocket;
            attempts = 0;
            attempt_planned = true;
            attempt_at = Clock::now() + kReconnectInterval;
        }
        if (attempt_planned && Clock::now() >= attempt_at) {
            console.print("Reconnecting to %s (attempt %d)\n", reconnect.host_name.c_str(), ++attempts);
            socket = connect_within(reconnect.host_name, reconnect.port.c_str(), kConnectTimeoutMs);
            attempt_at += kReconnectInterval;
            if (attempt_at < Clock::now()) attempt_at = Clock::now() + kReconnectInterval;
            if (socket == kInvalidSocket) continue;
            attempt_planned = false;
            say_hello(socket);
            forget_picture(mirror);
            status_line.state = LinkState::connected;
            if (mirror.refusal)
                Fl::add_timeout(kRefusalWait, take_connection);
            else
                status_line.update();
            mirror.session.display.refresh();
            Fl::add_fd(socket, FL_READ, note_readable);
        }
    }
    return 0;
}
