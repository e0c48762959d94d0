// The client's mirror loop inside the toolkit's event loop: the window is
// served at all times, also while the server is silent or gone, and the
// receives (and reconnection attempts) are handled between events.
#pragma once

#include <functional>
#include <string>

#include "client/mirror_loop.h"
#include "platform/held_console.h"

// Where to connect again once the server has gone (--reconnect).
struct ReconnectPlan {
    bool enabled = false;
    std::string host_name;
    std::string port;
};

// Sends the hello that asks a server for the new stream. A server that never
// reads never sees it; a failure is ignored (the receive will tell).
void say_hello(int connect_socket);

// Mirrors what arrives on connect_socket (kInvalidSocket, with reconnection:
// none yet, the first attempt is a second away) until the server closes the
// connection or a receive fails. Then, without reconnection, keeps showing the
// last picture; with it, tries to connect again about once a second, one
// console line per attempt, and on success says hello, forgets the old
// picture and mirrors the new server. Ends, with 0, as soon as no window is
// shown any more: closing the window ends the client at any time. The lines of
// each receive are held on console (the session's) and written together.
// show_status is given the status line's text (connection_status_text) at the
// start and whenever it changes: after a refusal, a new connection keeps the
// refusal's text until it has gone half a second without one.
int mirror_loop(ClientMirror& mirror, HeldConsole& console, int connect_socket, const ReconnectPlan& reconnect,
                const std::function<void(const std::string& text)>& show_status);
