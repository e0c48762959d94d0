// The server's network start-up: listen on the port, wait (silently, with no
// window) for exactly one client, then stop listening.
#pragma once

#include "platform/console.h"
#include "platform/net.h"

struct NetworkStartup {
    int client_socket;  // the accepted connection, or kInvalidSocket on failure
    int exit_status;    // 1 on failure (the failing call has printed its line)
};

// Socket library start-up, passive IPv4 TCP address for the port, socket,
// bind, listen, accept one client, close the listening socket. Any failure
// prints one line naming the call and returns exit status 1.
NetworkStartup network_startup(Console& console, const char* port = kArmLinkPort);
