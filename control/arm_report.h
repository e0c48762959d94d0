// The arm as the control port reports it (joints, tip, brush), and the board
// where the window thread posts its latest report for the network thread,
// which answers `state` from connections that do not hold the arm, every
// `?`, and the `watch` streams from it without waiting for the window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "arm/arm.h"

struct ArmReport {
    std::array<double, 3> joints{90, 0, 0};  // degrees, as the arm keeps them
    double tip_x = 0;                        // window pixels
    double tip_y = 0;
    bool painting = false;
};

ArmReport report_arm(const Arm& arm, bool painting);

// "joints J1 J2 J3 tip X Y paint on|off": the server's own doubles in the
// shortest text that reads back to the same double.
std::string report_words(const ArmReport& report);

// Written on the window thread, read on the network thread; each post counts
// as a new state for the watchers.
class ArmBoard {
public:
    explicit ArmBoard(const ArmReport& first = ArmReport{}) : report_(first) {}

    // Called after every post, without the lock held, on the posting thread.
    void set_outlet(std::function<void()> posted);
    void post(const ArmReport& report);

    struct Reading {
        ArmReport report;
        uint64_t version = 0;  // counts the posts
    };
    Reading read() const;

private:
    mutable std::mutex mutex_;
    ArmReport report_;
    uint64_t version_ = 0;
    std::function<void()> posted_;
};

// The pace of one watcher's state lines: at most one per interval, so that a
// flood of states costs a watcher no more than its pace, and the one sent is
// always the latest (the caller sends whatever is newest once it may).
class StatePace {
public:
    explicit StatePace(double interval_ms = 1000.0 / 60) : interval_ms_(interval_ms) {}
    // Milliseconds until a state line may go (0: now).
    double wait_ms(double now_ms) const;
    void sent(double now_ms);

private:
    double interval_ms_;
    bool any_sent_ = false;
    double last_ms_ = 0;
};
