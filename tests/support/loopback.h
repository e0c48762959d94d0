// Loopback sockets for the link tests: connected pairs, listeners on free
// ports, and reads of whatever has arrived so far.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// A connected pair of stream sockets: [0] is the sending end, [1] the peer.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fd); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void close_peer() {
        close(fd[1]);
        fd[1] = -1;
    }
};

// Everything readable on fd within timeout_ms (0: only what is there now).
inline std::string read_available(int fd, int timeout_ms = 0) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? timeout_ms : 0) > 0) {
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// A TCP socket bound to 127.0.0.1 on a port the system chose; listening if asked.
struct LoopbackPort {
    int fd = -1;
    int port = 0;
    explicit LoopbackPort(bool listening) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        if (listening) listen(fd, 4);
    }
    ~LoopbackPort() {
        if (fd >= 0) close(fd);
    }
    std::string service() const { return std::to_string(port); }
};

// A port number that nothing used a moment ago.
inline std::string free_port() { return LoopbackPort(false).service(); }

// Connects to 127.0.0.1:port; -1 when refused.
inline int connect_loopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}
