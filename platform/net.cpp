/*
 * Thin wrappers over the socket calls that fold failures into -1 and leave errno for
 * last_socket_error to read.
 */
#include "platform/net.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

int last_socket_error() { return errno; }

void close_socket(int socket) {
    if (socket != kInvalidSocket) ::close(socket);
}

int send_bytes(int socket, const char* bytes, int count) {
    // Cast to size_t, a negative count would become a huge length.
    if (count < 0) return -1;
    ssize_t sent;
    do {
        sent = ::send(socket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);  // a signal came before anything was sent
    // May be less than count, so callers must compare the two.
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int receive_bytes(int socket, char* buffer, int capacity) {
    if (capacity < 0) return -1;
    ssize_t got;
    do {
        got = ::recv(socket, buffer, static_cast<size_t>(capacity), 0);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int>(got);
}
