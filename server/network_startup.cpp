/*
 * Turns a port number into one connected client, blocking the calling thread until somebody
 * connects. The steps run in a fixed order, and each failure gives back just what has been
 * acquired so far (address list, listening socket, socket library) before it returns the shared
 * failed result. On success the library stays started and the caller owns the returned socket.
 */
#include "server/network_startup.h"

#include <netdb.h>
#include <sys/socket.h>

#include "platform/net.h"

NetworkStartup network_startup(Console& console, const char* port) {
    const NetworkStartup failed{kInvalidSocket, 1};

    const int startup = socket_library_startup(2, 2);
    if (startup != 0) {
        console.print("WSAStartup failed with error: %d\n", startup);
        return failed;
    }

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // With no host name given, this flag makes getaddrinfo return the wildcard address, so the
    // server accepts on every IPv4 interface.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* result = nullptr;
    const int resolved = getaddrinfo(nullptr, port, &hints, &result);
    if (resolved != 0) {
        console.print("getaddrinfo failed with error: %d\n", resolved);
        socket_library_cleanup();
        return failed;
    }

    const int listen_socket = socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (listen_socket == kInvalidSocket) {
        console.print("socket failed with error: %ld\n", static_cast<long>(last_socket_error()));
        freeaddrinfo(result);
        socket_library_cleanup();
        return failed;
    }

    // The previous run's connection lingers in TIME_WAIT for about a minute;
    // without this a quick restart of the server could not bind.
    const int reuse = 1;
    setsockopt(listen_socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);

    if (bind(listen_socket, result->ai_addr, result->ai_addrlen) != 0) {
        console.print("bind failed with error: %d\n", last_socket_error());
        freeaddrinfo(result);
        close_socket(listen_socket);
        socket_library_cleanup();
        return failed;
    }
    // The list is needed up to bind and released here on the good path, so the failure branches
    // below must not free it again.
    freeaddrinfo(result);

    if (listen(listen_socket, SOMAXCONN) != 0) {
        console.print("listen failed with error: %d\n", last_socket_error());
        close_socket(listen_socket);
        socket_library_cleanup();
        return failed;
    }

    // Waits without a time limit. The client's address is not asked for.
    const int client_socket = accept(listen_socket, nullptr, nullptr);
    if (client_socket == kInvalidSocket) {
        console.print("accept failed with error: %d\n", last_socket_error());
        close_socket(listen_socket);
        socket_library_cleanup();
        return failed;
    }

    // One client per run: from here on a further connection attempt is refused.
    close_socket(listen_socket);
    return {client_socket, 0};
}
