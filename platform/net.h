// BSD sockets for the arm programs, with the few pieces the programs expect
// from a socket library: a start-up and clean-up pair (nothing to do here),
// the last socket error, and a send that never raises SIGPIPE.
#pragma once

constexpr int kInvalidSocket = -1;

// The TCP port on which the server waits for its client.
constexpr const char* kArmLinkPort = "27015";

// The socket library needs no start-up on this platform; it always succeeds
// (0), whatever version is asked for.
int socket_library_startup(int major_version, int minor_version);

// Counterpart of socket_library_startup: nothing to release.
void socket_library_cleanup();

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
