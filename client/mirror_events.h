// The client's mirror loop inside the toolkit's event loop: the window is
// served at all times, also while the server is silent, and the receives are
// handled between events.
#pragma once

#include "client/mirror_loop.h"

// Mirrors what arrives on connect_socket until the server closes the
// connection or a receive fails, then keeps showing the last picture. Ends,
// with 0, as soon as no window is shown any more: closing the window ends the
// client whether or not the server is still talking.
int mirror_loop(ClientMirror& mirror, int connect_socket);
