// BSD sockets for the arm programs: the last socket error, closing, and the
// one send and one receive of the link, a send that never raises SIGPIPE.
// The start-ups that open the link are in platform/tcp_link.h.
#pragma once

constexpr int kInvalidSocket = -1;

// The TCP port on which the server waits for its client.
constexpr const char* kArmLinkPort = "27015";

// The error number of the last failed socket call on this thread.
int last_socket_error();

// Closes a socket; kInvalidSocket is ignored.
void close_socket(int socket);

// One send() of count bytes. Returns the bytes sent or -1. A peer that has
// closed the connection gives -1 (EPIPE) instead of a signal that would end
// the process. A send interrupted by a signal before it sent anything is made
// again.
int send_bytes(int socket, const char* bytes, int count);

// One recv() of at most capacity bytes: the bytes received, 0 when the peer
// has closed the connection, or -1 on an error. Retried like send_bytes when a
// signal interrupts it.
int receive_bytes(int socket, char* buffer, int capacity);
