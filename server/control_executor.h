// The window side of the control port: takes the controller's commands from
// the mailbox in order and runs them on the arm, a motion's steps as they
// come due, each an ordinary move (its dot, its state published to every
// viewer); the steps of one run share one refresh. Answers go back through
// an outlet with the lease they belong to. Plain C++ on the window thread;
// the toolkit only calls run() on a timer and when the mailbox wakes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "control/control_queue.h"
#include "control/motion.h"
#include "platform/display.h"
#include "platform/held_console.h"
#include "server/panel_actions.h"

struct ControlLinks {
    ServerPanel& panel;  // its session is the arm; publish_state, Paint
    ControlQueue& queue;
    HeldRefresh& refresh;  // the session's refresh, held during a run
    // An answer line (without its line feed) for the controller of lease.
    std::function<void(uint64_t lease, std::string answer)> answer;
    // The Paint check button shows the brush.
    std::function<void(bool painting)> show_painting;
    // The window thread's console, held during a run (none: not held).
    HeldConsole* console = nullptr;
    // Milliseconds of real time, to end a run once its time is up (none:
    // only the step limit ends it).
    std::function<double()> work_clock;
};

constexpr double kDefaultTipSpeed = 200;   // pixels per second
constexpr double kDefaultJointSpeed = 90;  // degrees per second

class ControlExecutor {
public:
    // At most most_steps_per_run steps are applied in one run, and no more
    // once the run has taken longest_run_ms by the work clock, so that the
    // window keeps answering while a very fast motion catches up.
    explicit ControlExecutor(ControlLinks links, std::size_t most_steps_per_run = 2000, double longest_run_ms = 8);

    // Takes what the controller has sent and applies the steps that have
    // come due by now (milliseconds on the program's clock). True while a
    // command is in progress: run again within a frame.
    bool run(uint32_t now);

    // Whether the last run stopped with steps still due: run again at once
    // (after the window's own events), not a frame later.
    bool behind() const { return behind_; }

    // A move by hand interrupts the running command and every waiting one.
    void moved_by_hand();

    // The address of the controller that holds the arm; empty when none.
    const std::string& holder() const { return holder_; }

private:
    struct Running {
        uint64_t sequence;
        Motion motion;
        uint32_t started;
    };

    void follow_holder();
    void answer_stops();
    void interrupt(const char* why, std::optional<uint64_t> upto);
    // Takes waiting commands until one starts a motion; false when none is left.
    bool start_next(uint32_t now);
    // The answer of a command that finishes at once, or a motion to run.
    std::optional<std::string> begin(const ControlCommand& command, uint64_t sequence, uint32_t now);
    std::optional<std::string> begin_tip_path(const std::vector<WindowPoint>& points, uint64_t sequence, uint32_t now);
    void apply(const MotionStep& step);
    void send(std::string answer) { links_.answer(lease_, std::move(answer)); }

    ControlLinks links_;
    // Where the drag's solution for a step is worked out, apart from the arm.
    SilentConsole scratch_console_;
    CountingDisplay scratch_display_;
    ArmSession scratch_{scratch_console_, scratch_display_};
    std::size_t most_steps_per_run_;
    double longest_run_ms_;
    bool behind_ = false;
    uint64_t lease_ = 0;
    bool held_ = false;
    std::string holder_;
    double tip_speed_ = kDefaultTipSpeed;
    double joint_speed_ = kDefaultJointSpeed;
    std::optional<Running> running_;
    bool inside_run_ = false;
};

// "ok joints J1 J2 J3 tip X Y paint on|off" for this arm.
std::string state_answer(const Arm& arm, bool painting);
