// What the server hands to a broker (docs/MQTT.md), as plain values: every
// item the hub publishes (a state, a clear) becomes a numbered live message,
// the retained snapshot of the whole picture is refreshed at most once per
// interval while the picture changes and at once after a clear, and a
// session that comes up (the first or after a loss) starts with the online
// status and a fresh snapshot. Nothing is kept for a broker that is away or
// slow: live messages that would go beyond the budget are dropped, and a
// snapshot takes their place once the broker has caught up. No input or
// output of its own: the shell calls it under one lock from the network
// thread (publish_*) and from its own thread (the rest), with a clock in
// milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arm/canvas_obstacle.h"
#include "arm/canvas_point.h"
#include "mqtt/mqtt_options.h"

// Live items that wait together leave in one message, one item a line, up to
// this many bytes (an item longer than that leaves alone).
constexpr std::size_t kLongestLiveMessage = 64 * 1024;

struct FeedMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
};

struct FeedSettings {
    uint32_t snapshot_interval_ms = 1000;
    // Live messages leave at most once per this many milliseconds, each with
    // every item that waits: a fast drag is a hundred messages a second, not
    // one per state, for the broker to hand to each of its subscribers.
    uint32_t live_interval_ms = 10;
    // The most bytes waiting for the broker (handed to the client library
    // and not yet taken by the broker, and live messages kept here): room
    // for a snapshot of the fullest canvas and the live messages behind it.
    std::size_t backlog_budget = 16 * 1024 * 1024;
};

class BrokerFeed {
public:
    BrokerFeed(const std::string& name, std::string run, const std::vector<CanvasObstacle>& obstacles,
               FeedSettings settings = {});

    // The hub published a state (its exact message, the dots it painted) or
    // a clear. Cheap: no formatting beyond the tokens of the new dots.
    void publish_state(std::string_view exact_text, const std::vector<CanvasPoint>& new_dots);
    void publish_clear();

    // The broker has taken the session: the online status and a snapshot are
    // due at once, then live messages.
    void connected();
    // The session is gone: nothing is kept for the broker until it is back.
    void disconnected();
    bool is_connected() const { return connected_; }

    // What to hand to the broker now, in order. backlog is how many bytes of
    // earlier messages the broker has not taken yet.
    std::vector<FeedMessage> take(uint32_t now, std::size_t backlog);
    // When take has something to give although nothing is published: the
    // next live message's time while items wait, the next snapshot's while
    // the retained one lags behind.
    std::optional<uint32_t> next_deadline() const;

    // The retained status left to the broker as the session's last will, and
    // the same said at a clean stop.
    FeedMessage last_will() const;
    const FeedTopics& topics() const { return topics_; }
    const std::string& run() const { return run_; }
    // The latest item's number.
    uint64_t sequence() const { return sequence_; }
    // Live messages dropped for want of a broker that takes them (while
    // connected), since the start.
    uint64_t dropped() const { return dropped_; }
    std::string snapshot() const;

private:
    void add_live(std::string payload);
    void add_snapshot(std::vector<FeedMessage>& out, uint32_t now);

    FeedTopics topics_;
    std::string run_;
    FeedSettings settings_;
    std::string obstacle_tokens_;  // the obstacle set, in file order
    std::string dot_tokens_;       // every dot since the last clear, in the order painted
    std::string pose_;             // the latest state's exact message (the start-up pose before one)
    uint64_t sequence_ = 0;
    uint64_t snapshot_sequence_ = 0;  // the item the retained snapshot is current to
    uint32_t snapshot_at_ = 0;
    uint32_t live_at_ = 0;  // when live items last left
    bool live_ever_ = false;
    bool snapshot_ever_ = false;
    bool connected_ = false;
    bool status_due_ = false;
    bool resync_ = false;         // the next take starts with a snapshot instead of the outbox
    bool clear_pending_ = false;  // a clear since the last snapshot: a snapshot at once
    std::deque<std::string> outbox_;
    std::size_t outbox_bytes_ = 0;
    uint64_t dropped_ = 0;
};

// The wait before the next attempt to reach the broker: 250 ms after the
// first failure, doubling up to 8 s, and back to the start once a session
// has been taken.
class ReconnectBackoff {
public:
    uint32_t next_wait_ms();
    void reset() { wait_ms_ = 0; }

private:
    uint32_t wait_ms_ = 0;
};
