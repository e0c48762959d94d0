// The window side of the control port: takes the controller's commands from
// the mailbox in order and runs them on the arm, a motion's steps as they
// come due, each an ordinary move (its dot, its state published to every
// viewer); the steps of one run share one refresh. Answers go back through
// an outlet with the lease they belong to. Plain C++ on the window thread;
// the toolkit only calls run() on a timer and when the mailbox wakes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/control_queue.h"
#include "control/drag_steps.h"
#include "control/motion.h"
#include "jointplan/planned_motion.h"
#include "platform/display.h"
#include "platform/held_console.h"
#include "server/panel_actions.h"

// A way to a tip target through joint space. Plans on a thread of its own;
// it must not touch the arm or the window.
using WayPlanner = std::function<PlannedMotion(const JointAngles& start, WorldPoint target)>;
// The same to a pose, its joints at whichever whole turn the way arrives.
using PosePlanner = std::function<PlannedMotion(const JointAngles& start, const JointAngles& goal)>;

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
    // Obstacles on the canvas: every command's whole motion is checked
    // before it starts (none: nothing stands in the way).
    MotionCheck blocked_by;
    // goto's planner (none: goto is answered "error nopath").
    WayPlanner plan_way;
    // home's, when the straight motion is blocked (none: home is refused).
    PosePlanner plan_pose = {};
    // The driving controller's `watch` (on) and `unwatch` (off), in their
    // turn among its answers: the network thread streams its states.
    std::function<void(uint64_t lease, bool on)> watch = {};
    // The controller of lease has been let go by hand: its last answers are
    // sent, the network thread closes it once they are written.
    std::function<void(uint64_t lease)> release = {};
    // A refusal or failure worth showing in the window for a while: a
    // controller's error answer, "No way to X Y".
    std::function<void(const std::string& text)> notice = {};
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

    // A press with Shift held at window pixel (x, y): interrupts as a move by
    // hand does, then takes the planned way there, as goto does, answering
    // nobody; the console says when there is none.
    void go_by_hand(double x, double y, uint32_t now);

    // The Release button: the controller holding the arm is let go, its
    // running and waiting commands answered "error interrupted: released by
    // hand" (that line alone when nothing ran), and the next may take the arm.
    void release_by_hand();

    // The arm's speeds, kept whichever controller sets them (the options at
    // start-up, then `tipspeed` and `jointspeed`).
    void set_speeds(double tip_speed, double joint_speed) {
        tip_speed_ = tip_speed;
        joint_speed_ = joint_speed;
    }

    // The address of the controller that holds the arm; empty when none.
    const std::string& holder() const { return holder_; }

private:
    // A goto's plan, made on a thread of its own.
    struct PlanJob {
        std::mutex mutex;
        bool done = false;
        PlannedMotion way;
    };

    struct Running {
        Running(uint64_t sequence_, Motion motion_, uint32_t started_)
            : sequence(sequence_), motion(std::move(motion_)), started(started_) {}
        uint64_t sequence;
        Motion motion;                    // a pause of 0 while planning
        uint32_t started;                 // on the program's clock
        std::string finished = "ok";      // the answer once the motion is done
        bool answered = true;             // false: a move by hand, which answers nobody
        std::shared_ptr<PlanJob> plan;    // while planning: no motion yet
        WindowPoint target{0, 0};         // goto's, for its errors
        std::optional<int> home_blocked;  // home's: the obstacle its straight motion meets
    };

    void follow_holder();
    // Whether a run has anything to do: a motion, a waiting command or
    // stop, or a controller come or gone that it has not yet followed.
    bool work_left() const;
    // The brush goes up when its controller leaves, for the window and every viewer.
    void lift_brush();
    void answer_stops();
    void interrupt(const char* why, std::optional<uint64_t> upto);
    // Takes waiting commands until one starts a motion; false when none is left.
    bool start_next(uint32_t now);
    // The answer of a command that finishes at once, or a motion to run.
    std::optional<std::string> begin(const ControlCommand& command, uint64_t sequence, uint32_t now);
    // The commands that answer at once: reading the arm, the brush, the
    // speeds, the state stream.
    std::string answer_at_once(const ControlCommand& command);
    // turn, joints and home: a straight motion through joint space.
    std::optional<std::string> begin_joint_motion(const ControlCommand& command, uint64_t sequence, uint32_t now);
    std::optional<std::string> begin_tip_path(const std::vector<WindowPoint>& points, uint64_t sequence, uint32_t now);
    // Runs the motion from now on as the command of this sequence number.
    void start_motion(uint64_t sequence, Motion motion, uint32_t now);
    void apply(const MotionStep& step);
    // The line of the first obstacle the straight motion would enter; none
    // when it is free or nothing stands in the way.
    std::optional<int> blocked(const JointAngles& from, const JointAngles& to) const;
    void start_plan(uint64_t sequence, WindowPoint target, bool answered, uint32_t now);
    // home round the obstacle that blocks its straight motion.
    void start_home_plan(uint64_t sequence, const JointAngles& home, int obstacle, uint32_t now);
    // Starts `running` as the running command, its way planned on a thread
    // of its own (no plan: there is no way).
    void plan_apart(Running running, std::function<PlannedMotion()> plan);
    // A finished plan becomes the motion, or the answer; false while planning.
    bool take_plan(uint32_t now);
    void finish(std::string answer);
    void send(std::string answer);

    ControlLinks links_;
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
