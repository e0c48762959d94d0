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
// It is made of its parts: Admission (who may join), Greeting (the hello and
// the stages of a peer's start), RefusedPeers (refused peers heard for a
// hello), PictureLog (what was published, kept for viewers behind) and the
// viewer feed (what each viewer is sent next); the hub holds the viewers and
// runs the rounds of service.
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
#include "hub/admission.h"
#include "hub/connection_tally.h"
#include "hub/hub_types.h"
#include "hub/picture_log.h"
#include "hub/refused_peers.h"
#include "platform/console.h"

// How many watch, by kind: what the server's window shows.
struct ViewerCounts {
    std::size_t desktop = 0;  // TCP viewers (tintlimb-client and old-style peers)
    std::size_t browser = 0;  // browser pages
    std::size_t total() const { return desktop + browser; }
    bool operator==(const ViewerCounts& other) const { return desktop == other.desktop && browser == other.browser; }
    bool operator!=(const ViewerCounts& other) const { return !(*this == other); }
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
    std::vector<CanvasPoint> picture() const { return log_.picture(); }
    // The bytes the hub holds for one viewer alone (its write in flight, a
    // begun hello), and for the log of states that viewers behind share.
    std::size_t bytes_held_for(ViewerId id) const;
    std::size_t log_bytes() const { return log_.bytes(); }
    // Dots kept for viewers behind a clear, beyond the picture itself.
    std::size_t stale_dots() const { return log_.stale_dots(); }

private:
    struct Viewer;
    using Viewers = std::map<ViewerId, std::unique_ptr<Viewer>>;

    std::optional<ViewerId> refuse(const std::string& address, ViewerKind kind, JoinRefusal refusal,
                                   std::unique_ptr<ViewerOutlet> outlet, uint32_t now);
    void take_hello(Viewer& viewer, int version);
    void service_timed(uint32_t now);
    void service_due();
    uint64_t oldest_needed() const;  // the oldest state a viewer still reads from the log
    void start_write(Viewer& viewer, std::string bytes);
    void leave(Viewers::iterator found);  // "Viewer ADDRESS left"
    void drop(ViewerId id, const char* why);
    void forget(Viewers::iterator found);
    void make_due(Viewer& viewer);
    void note_counts();

    HubSettings settings_;
    Console& console_;
    Admission admission_{settings_, console_};
    RefusedPeers refused_{settings_};  // refused peers whose hello is awaited
    PictureLog log_{settings_.log_budget};
    Viewers viewers_;
    // Viewers of the new stream to visit at the next service, and those that
    // had nothing more and wait for the next state. Each viewer is in at most
    // one of them (Viewer::listed); ids of viewers gone since are skipped.
    std::vector<ViewerId> due_;
    std::vector<ViewerId> idle_;
    // Viewers whose stage is undecided or old-style: they run on the clock,
    // so every service looks at them.
    std::set<ViewerId> timed_;
    std::size_t visited_ = 0;
    ViewerId next_id_ = 1;
    std::vector<CanvasObstacle> obstacles_;  // in file order, for viewers that read them
    ViewerCounts reported_counts_;           // as on_counts_changed last heard them
};
