/*
 * Reads the word naming the server and opens a TCP connection to it. The socket library is started
 * first, then the name is resolved, then its addresses are tried in turn. A failure that ends the
 * attempt prints its own line, undoes the steps that succeeded before it and returns status 1. On
 * success the library stays started and the caller owns the open socket.
 */
#include "client/server_connection.h"

#include <netdb.h>
#include <sys/socket.h>

#include "platform/net.h"

std::string read_host_name(std::istream& in) {
    std::string word;
    if (in >> word) return word;
    return "localhost";
}

ServerConnection connect_to_server(Console& console, const std::string& host_name, const char* port) {
    const ServerConnection failed{kInvalidSocket, 1};

    const int startup = socket_library_startup(2, 2);
    if (startup != 0) {
        console.print("WSAStartup failed with error: %d\n", startup);
        return failed;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    const int resolved = getaddrinfo(host_name.c_str(), port, &hints, &result);
    if (resolved != 0) {
        console.print("getaddrinfo failed with error: %d\n", resolved);
        socket_library_cleanup();
        return failed;
    }

    int connect_socket = kInvalidSocket;
    for (addrinfo* address = result; address != nullptr; address = address->ai_next) {
        connect_socket = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (connect_socket == kInvalidSocket) {
            console.print("socket failed with error: %ld\n", static_cast<long>(last_socket_error()));
            freeaddrinfo(result);
            socket_library_cleanup();
            return failed;
        }
        if (connect(connect_socket, address->ai_addr, address->ai_addrlen) == 0) break;
        close_socket(connect_socket);
        // Without this reset, running out of addresses would leave the number of a closed socket
        // here, and the test after the loop would take it for a connection.
        connect_socket = kInvalidSocket;
    }
    freeaddrinfo(result);

    if (connect_socket == kInvalidSocket) {
        console.print("Unable to connect to server!\n");
        socket_library_cleanup();
        return failed;
    }
    return {connect_socket, 0};
}
