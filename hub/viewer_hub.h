// Everyone who watches the arm: the server's viewers, each on its own
// connection, fed from one picture. The hub is the whole policy of the link
// and nothing else: who may join, the hello, what each viewer is sent next
// (old-style messages one at a time, or the new stream with its catch-up),
// when a viewer is dropped. It does no input or output of its own: the network
// shell hands it what arrived and the time, and writes what it is given
// through each viewer's outlet. It runs on one thread (the network thread);
// tests drive it with a fake clock and fake outlets.
//
// A round of service costs what it writes, not how many are watching: it
// visits only the viewers of the new stream that have something due (a state
// published since they were last fed, a write just ended, a catch-up under
// way), and the bytes of each state are encoded once, for all of them. Only
// viewers on a timer (no hello yet, or old-style) are looked at every round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arm/canvas_obstacle.h"
#include "arm/canvas_point.h"
#include "platform/console.h"

// One arm state as the server publishes it.
struct HubState {
    std::string legacy_text;            // the message with six digits, as old-style peers get it
    std::string exact_text;             // the message with every digit, for the new stream
    std::vector<CanvasPoint> new_dots;  // dots this move painted, in the order painted
};

using ViewerId = uint64_t;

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
    // Default mode keeps its one peer after its writes fail, printing
    // "Sent -1 bytes" for each later message, as the single-client server did.
    bool keep_failed_viewers = false;
    // Console lines for viewers that join, say hello or leave (share mode).
    bool announce_viewers = true;
    uint32_t silent_peer_ticks = 500;      // no byte by then: an old-style peer
    uint32_t hello_deadline_ticks = 5000;  // a begun hello must end by then
    uint32_t old_style_pass_ticks = 10;    // old-style peers: one message, then at least this long
    std::size_t longest_hello = 256;
    std::size_t write_limit = 64 * 1024;  // most bytes in one write of the new stream
    // The most the log of states kept for viewers that are behind may take:
    // a viewer of the new stream that falls further behind is caught up
    // instead, an old-style peer is closed. The single-client mode has no
    // such limit, as its queue never had.
    std::size_t log_budget = 2 * 1024 * 1024;
};

class ViewerHub {
public:
    ViewerHub(const HubSettings& settings, Console& console);
    ~ViewerHub();
    ViewerHub(const ViewerHub&) = delete;
    ViewerHub& operator=(const ViewerHub&) = delete;

    // A new connection from address (as printed: "127.0.0.1:40112",
    // "[::1]:40112"). Prints "Viewer ADDRESS joined" and returns its id; when
    // max_viewers are already here, prints the refusal, closes the outlet and
    // returns nothing.
    std::optional<ViewerId> join(std::string address, ViewerKind kind, std::unique_ptr<ViewerOutlet> outlet,
                                 uint32_t now);

    // Bytes the viewer sent. A hello is taken; anything else closes the viewer
    // (with a console line naming why).
    void received(ViewerId id, std::string_view bytes, uint32_t now);

    // The peer closed its side or its connection failed: the viewer leaves.
    void hung_up(ViewerId id);

    // The outlet's write has ended: sent is the byte count written, or -1 on
    // failure. Prints "Sent %d bytes".
    void written(ViewerId id, long sent, uint32_t now);

    // The obstacles on the canvas, in file order, before any viewer joins: a
    // viewer of stream version 3 or later (every browser page) gets them at
    // the start of its first catch-up, before the dots; older viewers never.
    void set_obstacles(std::vector<CanvasObstacle> obstacles) { obstacles_ = std::move(obstacles); }

    // A state that has come due, in publishing order.
    void publish(HubState state);

    // Starts every write that is due now (new stream: everything pending, up
    // to write_limit; old-style: the next message once a pass has passed),
    // and closes viewers whose hello ran out of time.
    void service(uint32_t now);
    // How many viewers the last service looked at: those on a timer and those
    // of the new stream that were due.
    std::size_t visited_by_last_service() const { return visited_; }

    // When service should run again although nothing arrives: the tick of the
    // next old-style pass or hello deadline, or nothing when no timer is
    // needed.
    std::optional<uint32_t> next_deadline() const;

    std::size_t viewer_count() const { return viewers_.size(); }
    const std::vector<CanvasPoint>& picture() const { return picture_; }
    // The bytes the hub holds for one viewer alone (its write in flight, a
    // begun hello), and for the log of states that viewers behind share.
    std::size_t bytes_held_for(ViewerId id) const;
    std::size_t log_bytes() const { return log_bytes_; }

private:
    struct Viewer;
    struct LoggedState {
        uint64_t sequence;
        std::string legacy_text;
        // What every live viewer of the new stream is sent for this state:
        // the exact message, then a token for each dot the move painted
        // (picture_[dots_begin, dots_end)), encoded once when published.
        std::string live_text;
        std::size_t message_size;  // live_text starts with the message alone
        std::size_t dots_begin;
        std::size_t dots_end;
    };

    void drop(ViewerId id, const char* why);
    void forget(std::map<ViewerId, std::unique_ptr<Viewer>>::iterator found);
    void make_due(Viewer& viewer);
    void start_write(Viewer& viewer, std::string bytes);
    void feed_new_stream(Viewer& viewer);
    bool feed_old_style(Viewer& viewer, uint32_t now);  // false: it is beyond the log's reach
    void trim_log();
    const LoggedState* logged(uint64_t sequence) const;
    static std::size_t logged_size(const LoggedState& state);

    HubSettings settings_;
    Console& console_;
    std::map<ViewerId, std::unique_ptr<Viewer>> viewers_;
    // Viewers of the new stream to visit at the next service, and those that
    // had nothing more and wait for the next state. Each viewer is in at most
    // one of them (Viewer::listed); ids of viewers gone since are skipped.
    std::vector<ViewerId> due_;
    std::vector<ViewerId> waiting_;
    // Viewers whose stage is undecided or old-style: they run on the clock,
    // so every service looks at them.
    std::set<ViewerId> timed_;
    std::size_t visited_ = 0;
    bool log_grew_ = false;  // a state was published since the log was last trimmed
    ViewerId next_id_ = 1;
    std::vector<CanvasPoint> picture_;  // every published dot, in the order painted
    std::deque<LoggedState> log_;       // the latest states, oldest first
    std::size_t log_bytes_ = 0;         // what log_ takes, as counted by logged_size
    uint64_t next_sequence_ = 0;        // of the next state published

    std::vector<CanvasObstacle> obstacles_;  // in file order, for viewers that read them
};
