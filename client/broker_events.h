// tintlimb-client --mqtt: the mirror fed from a broker inside the toolkit's
// event loop. The session with the broker is driven between events (its
// socket watched by the loop), and lost sessions are tried again with
// back-off, one console line per episode of failures.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/broker_mirror.h"
#include "client/mirror_loop.h"
#include "platform/held_console.h"

// Mirrors the feed until no window is shown any more; then 0. show_status
// gets "connected" while the broker's session is up and the server online,
// "reconnecting" while the broker cannot be reached, "server gone" once the
// server's status says offline.
int broker_mirror_loop(ClientMirror& mirror, HeldConsole& console, const BrokerWatch& watch,
                       const std::function<void(const std::string& text)>& show_status);
