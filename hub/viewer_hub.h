// Everyone who watches the arm: the server's viewers, each on its own
// connection, fed from one picture. The hub is the whole policy of the link
// and nothing else: who may join, the hello, what each viewer is sent next
// (old-style messages one at a time, or the new stream with its catch-up and
// the clears of the picture at their place),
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
#include <functional>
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
#include "hub/connection_tally.h"
#include "platform/console.h"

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

// How many watch, by kind: what the server's window shows.
struct ViewerCounts {
    std::size_t desktop = 0;  // TCP viewers (tintlimb-client and old-style peers)
    std::size_t browser = 0;  // browser pages
    std::size_t total() const { return desktop + browser; }
    bool operator==(const ViewerCounts& other) const { return desktop == other.desktop && browser == other.browser; }
    bool operator!=(const ViewerCounts& other) const { return !(*this == other); }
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

class ViewerHub {
public:
    ViewerHub(const HubSettings& settings, Console& console);
    ~ViewerHub();
    ViewerHub(const ViewerHub&) = delete;
    ViewerHub& operator=(const ViewerHub&) = delete;

    // A new connection from address (as printed: "127.0.0.1:40112",
    // "[::1]:40112"). Prints "Viewer ADDRESS joined" and returns its id. When
    // refusal_for() finds a reason, prints the refusal (a limited line). A
    // peer refused for want of a seat (max_viewers, or max_per_address from
    // its address) that is a TCP peer gets an id and its hello is awaited
    // (refusal_hello_ticks): one that says version 4 or later is written the
    // refusal token ("?full " or "?address ") and then closed, any other is
    // closed without a byte. Pages and peers beyond the waiting limits are
    // closed at once and nothing is returned. A refused peer never counts as
    // a viewer. A stream peer counts as waiting until it has said hello or is
    // taken for an old-style peer.
    std::optional<ViewerId> join(std::string address, ViewerKind kind, std::unique_ptr<ViewerOutlet> outlet,
                                 uint32_t now);
    // Why a connection of this kind from address would be refused now, if it
    // would.
    std::optional<JoinRefusal> refusal_for(const std::string& address, ViewerKind kind) const;

    // A connection from address that is not yet a viewer (an HTTP request in
    // progress): a slot that counts it while it lives, or nothing when that
    // is beyond the waiting limits (after a limited console line; the shell
    // closes the connection).
    std::optional<TallySlot> wait(const std::string& address);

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

    // A state (or a clear) that has come due, in publishing order. A clear
    // reaches every viewer between the states published before and after it:
    // version 4 and pages as the clear token, older viewers not at all (they
    // keep their dots; a later catch-up of theirs holds only the dots painted
    // since). A catch-up after a clear holds only the dots painted since.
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
    // The viewers that watch, by kind; a single-client peer whose connection
    // has gone is not counted, although the hub keeps it.
    ViewerCounts counts() const;
    // Called, on the hub's thread, whenever counts() has changed.
    std::function<void(const ViewerCounts&)> on_counts_changed;
    // Called, on the hub's thread, with every state (and clear) as it is
    // published, before the viewers are fed (the server's broker feed).
    std::function<void(const HubState&)> on_published;
    // The dots of the picture since the last clear, in the order painted.
    std::vector<CanvasPoint> picture() const;
    // The bytes the hub holds for one viewer alone (its write in flight, a
    // begun hello), and for the log of states that viewers behind share.
    std::size_t bytes_held_for(ViewerId id) const;
    std::size_t log_bytes() const { return log_bytes_; }
    // Dots kept for viewers behind a clear, beyond the picture itself.
    std::size_t stale_dots() const { return picture_start_ - dots_base_; }

private:
    struct Viewer;
    // A TCP peer refused for want of room, heard for its hello.
    struct Refusal {
        std::string address;
        std::unique_ptr<ViewerOutlet> outlet;
        uint32_t joined_at = 0;
        std::string hello;        // the bytes of a begun hello
        std::string_view reason;  // the word of its refusal token
        bool told = false;        // its refusal token is being written: close once written
        uint32_t told_at = 0;
    };
    struct LoggedState {
        uint64_t sequence;
        std::string legacy_text;
        // What every live viewer of the new stream is sent for this state: the
        // exact message, then a token for each dot the move painted, encoded
        // once when published (empty for a clear).
        std::string live_text;
        std::size_t dots_begin;  // this state's dots are dot(dots_begin) .. dot(dots_end - 1)
        std::size_t dots_end;
        bool clear;  // a clear of the picture, no state
    };

    void drop(ViewerId id, const char* why);
    void forget(std::map<ViewerId, std::unique_ptr<Viewer>>::iterator found);
    void make_due(Viewer& viewer);
    void note_counts();
    bool refusal_received(ViewerId id, std::string_view bytes, uint32_t now);  // false: id is no refused peer
    void end_refusal(ViewerId id);
    void expire_refusals(uint32_t now);
    void start_write(Viewer& viewer, std::string bytes);
    void feed_new_stream(Viewer& viewer);
    bool feed_old_style(Viewer& viewer, uint32_t now);  // false: it is beyond the log's reach
    void trim_log();
    bool log_over_budget() const;
    // A dot by its number among every dot ever published.
    CanvasPoint dot(std::size_t number) const { return dots_[number - dots_base_]; }
    const LoggedState* logged(uint64_t sequence) const;
    static std::size_t logged_size(const LoggedState& state);

    HubSettings settings_;
    Console& console_;
    std::map<ViewerId, std::unique_ptr<Viewer>> viewers_;
    // Viewers of the new stream to visit at the next service, and those that
    // had nothing more and wait for the next state. Each viewer is in at most
    // one of them (Viewer::listed); ids of viewers gone since are skipped.
    std::vector<ViewerId> due_;
    std::vector<ViewerId> idle_;
    // Viewers whose stage is undecided or old-style: they run on the clock,
    // so every service looks at them.
    std::set<ViewerId> timed_;
    std::size_t visited_ = 0;
    bool log_grew_ = false;  // a state was published since the log was last trimmed
    std::shared_ptr<ConnectionTally> by_host_ = std::make_shared<ConnectionTally>();  // viewers
    std::shared_ptr<ConnectionTally> waiting_ = std::make_shared<ConnectionTally>();  // not yet viewers
    ViewerId next_id_ = 1;
    // Published dots in the order painted, numbered from the first ever:
    // dots_[0] is number dots_base_. The picture is those from picture_start_
    // on (after the last clear); those before it stay only while a logged
    // state a viewer still needs holds them.
    std::deque<CanvasPoint> dots_;
    std::size_t dots_base_ = 0;
    std::size_t picture_start_ = 0;
    uint64_t clears_ = 0;          // clears published so far
    std::string current_pose_;     // the exact text of the latest state; empty before the first
    std::deque<LoggedState> log_;  // the latest states, oldest first
    std::size_t log_bytes_ = 0;    // what log_ takes, as counted by logged_size
    uint64_t next_sequence_ = 0;   // of the next state published

    std::vector<CanvasObstacle> obstacles_;  // in file order, for viewers that read them

    std::map<ViewerId, Refusal> refusals_;  // refused peers whose hello is awaited
    ViewerCounts reported_counts_;          // as on_counts_changed last heard them
};
