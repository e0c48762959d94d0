// What the hub and its parts share: the states published to viewers, who a
// viewer is and how its connection is driven, why one is turned away, and the
// hub's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arm/canvas_point.h"

// One arm state as the server publishes it, or a clear of the picture.
struct HubState {
    std::string legacy_text;            // the message with six digits, as old-style peers get it
    std::string exact_text;             // the message with every digit, for the new stream
    std::vector<CanvasPoint> new_dots;  // dots this move painted, in the order painted
    // Not a state but the picture cleared: every dot published before it is
    // gone (the texts and dots above are then empty).
    bool clear = false;
};

using ViewerId = uint64_t;

// Why a connection is turned away.
enum class JoinRefusal {
    full,                 // max_viewers are here
    per_address,          // max_per_address viewers of its host are here
    waiting_full,         // max_waiting connections are not yet viewers
    waiting_per_address,  // max_waiting_per_address of its host are not yet viewers
};

enum class ViewerKind {
    stream,  // a TCP peer: says hello (new stream) or nothing (old-style)
    web,     // a browser's WebSocket: always the new stream, no hello
};

// One viewer's connection as the shell drives it.
class ViewerOutlet {
public:
    virtual ~ViewerOutlet() = default;
    // Starts one write of all these bytes. The hub never starts another before
    // the shell has reported this one with ViewerHub::written.
    virtual void write(std::string bytes) = 0;
    // The hub has dropped the viewer: close the connection. The outlet is
    // destroyed right after this returns; no more calls reach the hub for it.
    virtual void close() = 0;
};

struct HubSettings {
    std::size_t max_viewers = 16;
    std::size_t max_per_address = 4;  // viewers (desktop and web together) from one host
    // Connections that are not yet viewers (HTTP requests in progress, peers
    // that have not said hello or been taken for old-style ones): at most
    // this many at once, and from one host.
    std::size_t max_waiting = 64;
    std::size_t max_waiting_per_address = 8;
    // Default mode keeps its one peer after its writes fail, printing
    // "Sent -1 bytes" for each later message, as the single-client server did.
    bool keep_failed_viewers = false;
    // Console lines for viewers that join, say hello or leave (share mode).
    bool announce_viewers = true;
    uint32_t silent_peer_ticks = 500;      // no byte by then: an old-style peer
    uint32_t hello_deadline_ticks = 5000;  // a begun hello must end by then
    uint32_t old_style_pass_ticks = 10;    // old-style peers: one message, then at least this long
    std::size_t longest_hello = 256;
    // A TCP peer refused for want of room is heard this long for a hello
    // (within the hello's limits), so that a viewer of version 4 or later can
    // be told why; at most this many such peers wait at once, the others are
    // closed at once, as every refused peer was before.
    uint32_t refusal_hello_ticks = 500;
    std::size_t most_refusals_waiting = 16;
    std::size_t write_limit = 64 * 1024;  // most bytes in one write of the new stream
    // The most the log of states kept for viewers that are behind may take:
    // a viewer of the new stream that falls further behind is caught up
    // instead, an old-style peer is closed. The single-client mode has no
    // such limit, as its queue never had.
    std::size_t log_budget = 2 * 1024 * 1024;
};
