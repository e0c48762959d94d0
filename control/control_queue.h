// The mailbox between the network thread, which reads the controller's lines,
// and the window thread, which owns the arm and runs the commands. One
// controller holds the arm at a time (its lease); what it sends waits here in
// order, at most most_waiting commands holding at most most_points path
// points between them (the network thread stops reading at either bound, so
// memory stays bounded), and a stop is kept as a mark after
// the commands read before it, so that it interrupts those and nothing sent
// later.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "control/control_line.h"

struct ControlRequest {
    uint64_t sequence = 0;  // counts the lease's requests from 1
    ParsedLine line;        // a command, or a refused line with its answer
};

class ControlQueue {
public:
    explicit ControlQueue(std::size_t most_waiting = 1000, std::size_t most_points = 200000)
        : most_waiting_(most_waiting), most_points_(most_points) {}

    // Called without the lock held: wake_window after anything was added,
    // stopped or ended (any thread may call it); room on the window thread
    // once a full queue has room again.
    void set_outlets(std::function<void()> wake_window, std::function<void()> room);

    // --- Network thread ---
    // A controller takes the arm: a new lease, held from ADDR. Whatever an
    // earlier lease left is dropped.
    uint64_t begin(const std::string& holder);
    bool full() const;  // either bound reached: add nothing more for now
    // Ignored unless lease is the one held.
    void add(uint64_t lease, ParsedLine line);
    void stop(uint64_t lease);  // marks everything added so far
    void end(uint64_t lease);   // the controller has gone: its requests are dropped
    // Whether the controller of lease has nothing running and nothing
    // waiting, and since when (the later of its last command's end and the
    // lease's start); nothing while it is busy or not the holder.
    std::optional<std::chrono::steady_clock::time_point> settled_since(uint64_t lease) const;

    // --- Window thread ---
    struct Holder {
        uint64_t lease = 0;  // 0: never held
        bool held = false;
        std::string address;
    };
    Holder holder() const;
    // The oldest stop mark of lease: the sequence number of the last request
    // read before it.
    std::optional<uint64_t> first_stop(uint64_t lease) const;
    void drop_first_stop(uint64_t lease);
    // The oldest request of lease, taken out; only one numbered up to
    // `upto` when given.
    std::optional<ControlRequest> take(uint64_t lease, std::optional<uint64_t> upto = std::nullopt);
    // Every request of lease waiting now, numbered up to `upto` when given,
    // taken out in one go: what arrives while they are answered is not among
    // them, so an interruption takes exactly what waited when it came.
    std::vector<ControlRequest> take_all(uint64_t lease, std::optional<uint64_t> upto = std::nullopt);
    std::size_t waiting() const;
    // The window's word on whether a command of lease is running (the
    // mailbox alone knows what waits).
    void note_running(uint64_t lease, bool running);

    // Also on the window thread: the lease ends as end() does, and what it
    // left is handed back, for the answers that let it go.
    struct Left {
        std::vector<ControlRequest> requests;
        std::vector<uint64_t> stops;
    };
    Left end_and_take(uint64_t lease);

private:
    void wake();

    bool full_locked() const { return requests_.size() >= most_waiting_ || points_ >= most_points_; }

    const std::size_t most_waiting_;
    const std::size_t most_points_;
    std::size_t points_ = 0;  // path points of the waiting requests
    mutable std::mutex mutex_;
    Holder holder_;
    uint64_t next_sequence_ = 1;
    std::deque<ControlRequest> requests_;
    std::deque<uint64_t> stops_;
    bool running_ = false;
    std::chrono::steady_clock::time_point settled_;  // when the holder last had nothing to do
    std::function<void()> wake_window_;
    std::function<void()> room_;
};
