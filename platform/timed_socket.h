// Socket calls that give up after a while, for callers that must not block for
// long: the client's reconnection runs inside the window's event loop, and the
// replay program waits only briefly for a client's hello.
#pragma once

#include <string>

// Resolves host (any address family, TCP) and tries each address in turn with
// a connect that waits at most timeout_ms for it; prints nothing. The
// connected socket (blocking again), or kInvalidSocket.
int connect_within(const std::string& host, const char* port, int timeout_ms);

// One receive of at most capacity bytes once some arrive within timeout_ms:
// the bytes received, 0 when the peer has closed, -1 on an error, -2 when
// nothing arrived in time.
int receive_within(int socket, char* buffer, int capacity, int timeout_ms);
