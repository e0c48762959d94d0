#include "platform/tcp_link.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

OwnedSocket& OwnedSocket::operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
        close_socket(socket_);
        socket_ = other.release();
    }
    return *this;
}

int OwnedSocket::release() { return std::exchange(socket_, kInvalidSocket); }

AddressList::AddressList(const char* host, const char* port, const addrinfo& hints)
    : error_(getaddrinfo(host, port, &hints, &head_)) {
    if (error_ != 0) head_ = nullptr;
}

AddressList::~AddressList() {
    if (head_) freeaddrinfo(head_);
}

std::string network_failure_reason(int errno_value, const char* option) {
    std::string reason = std::strerror(errno_value);
    if (errno_value == EADDRINUSE) reason += std::string(": is another server running? try ") + option;
    if (errno_value == EACCES) reason += std::string(": ports below 1024 need root; try ") + option;
    return reason;
}

namespace {

// A socket bound to the passive IPv4 address of the port, or an invalid one
// once the failing call has printed its line. The address list is freed as
// this returns, before anything listens.
OwnedSocket bound_listener(Console& console, const char* port, std::string& reason) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    const AddressList addresses(nullptr, port, hints);
    if (addresses.error() != 0) {
        console.print("getaddrinfo failed with error: %d\n", addresses.error());
        reason = gai_strerror(addresses.error());
        return OwnedSocket();
    }

    const addrinfo* first = addresses.first();
    OwnedSocket listener(socket(first->ai_family, first->ai_socktype, first->ai_protocol));
    if (!listener.valid()) {
        reason = network_failure_reason(errno);
        console.print("socket failed with error: %ld\n", static_cast<long>(last_socket_error()));
        return OwnedSocket();
    }

    // The previous run's connection lingers in TIME_WAIT for about a minute;
    // without this a quick restart of the server could not bind.
    const int reuse = 1;
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);

    if (bind(listener.get(), first->ai_addr, first->ai_addrlen) != 0) {
        reason = network_failure_reason(errno);
        console.print("bind failed with error: %d\n", last_socket_error());
        return OwnedSocket();
    }
    return listener;
}

}  // namespace

NetworkStartup network_startup(Console& console, const char* port) {
    std::string reason;
    auto failed = [&reason] { return NetworkStartup{kInvalidSocket, 1, reason}; };

    const OwnedSocket listener = bound_listener(console, port, reason);
    if (!listener.valid()) return failed();

    if (listen(listener.get(), SOMAXCONN) != 0) {
        reason = network_failure_reason(errno);
        console.print("listen failed with error: %d\n", last_socket_error());
        return failed();
    }

    OwnedSocket client(accept(listener.get(), nullptr, nullptr));
    if (!client.valid()) {
        reason = network_failure_reason(errno);
        console.print("accept failed with error: %d\n", last_socket_error());
        return failed();
    }

    // One client per run: the listener closes as this returns, and from then
    // on a further connection attempt is refused.
    return {client.release(), 0, ""};
}

ServerConnection connect_to_server(Console& console, const std::string& host_name, const char* port) {
    ServerConnection failed{kInvalidSocket, 1, "", true};

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const AddressList addresses(host_name.c_str(), port, hints);
    if (addresses.error() != 0) {
        console.print("getaddrinfo failed with error: %d\n", addresses.error());
        failed.reason = gai_strerror(addresses.error());
        failed.resolved = false;
        return failed;
    }

    OwnedSocket connection;
    for (const addrinfo* address = addresses.first(); address != nullptr; address = address->ai_next) {
        OwnedSocket attempt(socket(address->ai_family, address->ai_socktype, address->ai_protocol));
        if (!attempt.valid()) {
            failed.reason = network_failure_reason(errno);
            console.print("socket failed with error: %ld\n", static_cast<long>(last_socket_error()));
            return failed;
        }
        if (connect(attempt.get(), address->ai_addr, address->ai_addrlen) == 0) {
            connection = std::move(attempt);
            break;
        }
        failed.reason = network_failure_reason(errno);
        // A refused attempt is closed as it goes, and the next address tried.
    }

    if (!connection.valid()) {
        console.print("Unable to connect to server!\n");
        return failed;
    }
    return {connection.release(), 0, "", true};
}
