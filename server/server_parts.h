// What both of the server's threads use: the consoles, the mailboxes between
// the window and the network, and the scene's obstacles with their guard.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "arm/canvas_obstacle.h"
#include "control/arm_report.h"
#include "control/control_queue.h"
#include "platform/console.h"
#include "platform/console_outlet.h"
#include "platform/held_console.h"
#include "platform/ticks.h"
#include "server/obstacle_guard.h"
#include "server/quiet_console.h"
#include "server/sender.h"

struct ServerConsoles {
    explicit ServerConsoles(bool quiet)
        : network(console, quiet), window_held(console), window_lines(window_held, quiet) {}

    StdoutConsole standard_output;
    // Every line goes through a bounded buffer written by a thread of its
    // own: a pipe that nobody reads never stops the window or the network.
    QueuedConsole console{standard_output};
    // With --quiet the lines of every move are dropped where they are
    // written, one line a write, before the window thread's lines are held.
    QuietConsole network;
    // The window thread's lines: held while a controller's steps are applied.
    HeldConsole window_held;
    QuietConsole window_lines;
};

// Passes lines on until closed, then drops them: for a thread that may
// still write as the program ends, after which its lines would have gone
// nowhere anyway. Once close() returns, no write is under way.
class ClosingConsole final : public Console {
public:
    explicit ClosingConsole(Console& out) : out_(out) {}

    void write(std::string_view text) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (open_) out_.write(text);
    }
    void write_limited(LineKind kind, std::string_view text) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (open_) out_.write_limited(kind, text);
    }
    void close() {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

private:
    Console& out_;
    std::mutex mutex_;
    bool open_ = true;
};

struct ServerMailboxes {
    explicit ServerMailboxes(Console& window_lines) : link{window_lines, ticks_since_start, {}, nullptr, 0} {}

    ServerLink link;             // the arm's states, from the window to the viewers
    ControlQueue control_queue;  // the controllers' commands, to the window
    ArmBoard board;              // the arm as the window last posted it, for the control port
};

// The canvas's obstacles, each keeping its line in the scene file, which
// names it when it blocks a motion.
struct ServerScene {
    std::vector<CanvasObstacle> obstacles;
    // Shared with goto's and home's planning threads, which may still read
    // it while the program ends.
    std::shared_ptr<ObstacleGuard> guard;
};
