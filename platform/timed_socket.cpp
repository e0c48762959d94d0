/*
 * Bounds connecting and receiving by polling the socket before relying on it. connect_within
 * resolves the host and gives each address a fresh socket, which connect_one makes non-blocking
 * for the attempt and blocking again on success. OwnedSocket closes the failed ones, and release
 * hands the connected one to the caller.
 */
#include "platform/timed_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/net.h"
#include "platform/tcp_link.h"

namespace {

// Waits up to timeout_ms for events on socket, through signals; the events seen, or 0.
short wait_for(int socket, short events, int timeout_ms) {
    pollfd watch{socket, events, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 ? watch.revents : 0;
}

bool set_blocking(int socket, bool blocking) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return false;
    return ::fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

bool connect_one(int socket, const addrinfo& address, int timeout_ms) {
    if (!set_blocking(socket, false)) return false;
    if (::connect(socket, address.ai_addr, address.ai_addrlen) != 0) {
        // EINPROGRESS means the connection is still being made; another error is final.
        if (errno != EINPROGRESS) return false;
        if (!(wait_for(socket, POLLOUT, timeout_ms) & (POLLOUT | POLLERR | POLLHUP))) return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Readiness only says that the attempt has ended; SO_ERROR tells whether it succeeded.
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    return set_blocking(socket, true);
}

}  // namespace

int connect_within(const std::string& host, const char* port, int timeout_ms) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const AddressList addresses(host.c_str(), port, hints);
    // A failed resolution leaves the list empty, so the loop is skipped. The timeout applies per
    // address: three silent ones at 500 ms take about 1500 ms.
    for (const addrinfo* a = addresses.first(); a; a = a->ai_next) {
        OwnedSocket socket(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (!socket.valid()) continue;
        if (connect_one(socket.get(), *a, timeout_ms)) return socket.release();
    }
    return kInvalidSocket;
}

int receive_within(int socket, char* buffer, int capacity, int timeout_ms) {
    // A peer's close also ends the wait, and receive_bytes then returns 0.
    if (!wait_for(socket, POLLIN, timeout_ms)) return -2;
    return receive_bytes(socket, buffer, capacity);
}
