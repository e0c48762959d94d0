// The TCP start-ups of the arm programs, both ends of the link: the server's
// (listen on the port, accept exactly one client, stop listening), which the
// replay program shares, and the client's (resolve the host, connect to the
// first address that answers). Each failure prints the one line naming the
// failed call and gives exit status 1; what a start-up made on the way (the
// address list, a socket) is released by its owner on every path.
//
// There is no socket library start-up: BSD sockets need none, so the line
// "WSAStartup failed with error: %d" that such a start-up printed on failure
// can never occur here and has gone with its branch.
#pragma once

#include <netdb.h>

#include <string>

#include "platform/console.h"
#include "platform/net.h"

// Owns one socket and closes it when it goes, unless release() handed it on.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(int socket) : socket_(socket) {}
    OwnedSocket(OwnedSocket&& other) noexcept : socket_(other.release()) {}
    OwnedSocket& operator=(OwnedSocket&& other) noexcept;
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() { close_socket(socket_); }

    int get() const { return socket_; }
    bool valid() const { return socket_ != kInvalidSocket; }

    // The socket, which the caller now owns; this one owns none any more.
    int release();

private:
    int socket_ = kInvalidSocket;
};

// The addresses getaddrinfo resolved, freed with freeaddrinfo when it goes.
class AddressList {
public:
    // Resolves host (nullptr: the local passive address) and port. error() is
    // getaddrinfo's result: 0, or its error code with an empty list.
    AddressList(const char* host, const char* port, const addrinfo& hints);
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList();

    int error() const { return error_; }
    const addrinfo* first() const { return head_; }  // nullptr when empty

private:
    addrinfo* head_ = nullptr;
    int error_ = 0;
};

struct NetworkStartup {
    int client_socket;   // the accepted connection, or kInvalidSocket on failure
    int exit_status;     // 1 on failure (the failing call has printed its line)
    std::string reason;  // on failure, in plain words (network_failure_reason)
};

// The server's side, silent until something fails and with no window yet:
// the passive IPv4 TCP address for the port (only the first result), socket,
// bind, listen, accept one client, close the listening socket, so that a
// further connection attempt is refused.
NetworkStartup network_startup(Console& console, const char* port = kArmLinkPort);

struct ServerConnection {
    int connect_socket;    // kInvalidSocket when no connection was made
    int exit_status;       // 1 on failure (its line has been printed)
    std::string reason;    // on failure, in plain words: the last attempt's error
    bool resolved = true;  // false when the host's name could not be resolved
};

// The error errno_value in plain words, with a hint where one helps:
// "Address already in use: is another server running? try --port" (option
// names the option that picks another port).
std::string network_failure_reason(int errno_value, const char* option = "--port");

// The client's side: resolves host_name (any address family, TCP) and tries
// every address in the order given until one connects; a refused attempt is
// silent. Prints "Unable to connect to server!" when none does.
ServerConnection connect_to_server(Console& console, const std::string& host_name, const char* port = kArmLinkPort);
