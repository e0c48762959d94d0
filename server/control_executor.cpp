#include "server/control_executor.h"

#include <thread>
#include <utility>

#include "arm/reach.h"
#include "control/arm_report.h"
#include "control/drag_steps.h"
#include "jointplan/joint_planner.h"

namespace {

std::string window_text(WindowPoint p) { return exact_number_text(p.x) + " " + exact_number_text(p.y); }

std::string blocked_answer(int obstacle) { return "error blocked: obstacle " + std::to_string(obstacle); }

}  // namespace

std::string state_answer(const Arm& arm, bool painting) { return "ok " + report_words(report_arm(arm, painting)); }

ControlExecutor::ControlExecutor(ControlLinks links, std::size_t most_steps_per_run, double longest_run_ms)
    : links_(std::move(links)), most_steps_per_run_(most_steps_per_run), longest_run_ms_(longest_run_ms) {}

bool ControlExecutor::run(uint32_t now) {
    // A refresh lets the toolkit handle events, which may call run() again.
    if (inside_run_) return work_left();
    inside_run_ = true;
    links_.refresh.hold();
    if (links_.console) links_.console->hold();
    const double run_started = links_.work_clock ? links_.work_clock() : 0;
    auto time_is_up = [&](std::size_t steps) {
        if (steps >= most_steps_per_run_) return true;
        // The clock is read every few steps only: a step costs microseconds.
        return links_.work_clock && steps % 16 == 15 && links_.work_clock() - run_started >= longest_run_ms_;
    };

    follow_holder();
    answer_stops();
    std::size_t steps = 0;
    behind_ = false;
    while (running_ || start_next(now)) {
        if (running_->plan && !take_plan(now)) break;
        if (!running_) continue;  // the plan found no way: answered
        const double elapsed = static_cast<uint32_t>(now - running_->started);
        while (!(behind_ = time_is_up(steps))) {
            const std::optional<MotionStep> step = running_->motion.next_due(elapsed);
            if (!step) break;
            apply(*step);
            ++steps;
        }
        if (!running_->motion.finished()) break;
        finish(running_->finished);
        if (behind_) break;
    }

    if (held_) links_.queue.note_running(lease_, running_ && running_->answered);
    if (links_.console) links_.console->release();
    links_.refresh.release();  // may handle events: nothing below changes the state
    inside_run_ = false;
    // Asked after the refresh: a command that came while it handled events
    // woke a run that could not start (see above), and must not wait for
    // the next event to be taken.
    return work_left();
}

bool ControlExecutor::work_left() const {
    const ControlQueue::Holder holder = links_.queue.holder();
    return running_.has_value() || links_.queue.waiting() > 0 || links_.queue.first_stop(holder.lease).has_value() ||
           holder.lease != lease_ || holder.held != held_;
}

void ControlExecutor::moved_by_hand() {
    // A move that answers nobody is dropped here because interrupt() passes it over; an answered
    // one is left for interrupt(), which also sends its error.
    if (running_ && !running_->answered) running_.reset();
    if (!held_) return;
    interrupt("error interrupted: moved by hand", std::nullopt);
}

void ControlExecutor::go_by_hand(double x, double y, uint32_t now) {
    moved_by_hand();
    // The sequence 0 is a mere filler: interrupt() looks at answered before it compares sequences.
    start_plan(0, {x, y}, false, now);
}

void ControlExecutor::release_by_hand() {
    follow_holder();
    if (!held_) return;
    const char* why = "error interrupted: released by hand";
    bool answered = false;
    if (running_ && running_->answered) {
        running_.reset();
        send(why);
        answered = true;
    }
    // What waited and the stops among it, answered in the order sent: a stop
    // after some commands is answered after them, as it would have been.
    ControlQueue::Left left = links_.queue.end_and_take(lease_);
    std::size_t next_stop = 0;
    for (const ControlRequest& request : left.requests) {
        while (next_stop < left.stops.size() && left.stops[next_stop] < request.sequence) {
            send("ok");
            ++next_stop;
        }
        send(why);
        answered = true;
    }
    for (; next_stop < left.stops.size(); ++next_stop) send("ok");
    if (!answered) send(why);
    if (links_.release) links_.release(lease_);
    follow_holder();
}

void ControlExecutor::send(std::string answer) {
    // A person at the window sees the last refusal for a while; the
    // interruptions are what a person (or the controller itself) asked for.
    if (links_.notice && answer.rfind("error ", 0) == 0 && answer.rfind("error interrupted", 0) != 0)
        links_.notice(answer);
    links_.answer(lease_, std::move(answer));
}

void ControlExecutor::lift_brush() {
    ServerPanel& panel = links_.panel;
    if (!panel.session.painting) return;
    toggle_painting(panel);
    if (links_.show_painting) links_.show_painting(false);
    // Viewers learn of the brush from the next state: this one.
    if (panel.publish_state) panel.publish_state();
}

// Clears running_ whether or not there is anybody to answer, and reads answered first because the
// reset would lose it.
void ControlExecutor::finish(std::string answer) {
    const bool answered = running_ && running_->answered;
    running_.reset();
    if (answered) send(std::move(answer));
}

void ControlExecutor::plan_apart(Running running, std::function<PlannedMotion()> plan) {
    running.plan = std::make_shared<PlanJob>();
    running_ = std::move(running);
    if (!plan) {
        running_->plan->done = true;  // no planner: no way
        return;
    }
    // The planner gets copies only; the window never waits for it, and a
    // plan nobody wants any more is dropped when it is done.
    std::thread([job = running_->plan, plan = std::move(plan)] {
        PlannedMotion way = plan();
        std::lock_guard<std::mutex> lock(job->mutex);
        job->way = std::move(way);
        job->done = true;
    }).detach();
}

void ControlExecutor::start_plan(uint64_t sequence, WindowPoint target, bool answered, uint32_t now) {
    Running running{sequence, Motion::pause(0), now};
    running.answered = answered;
    running.target = target;
    std::function<PlannedMotion()> plan;
    if (links_.plan_way)
        plan = [plan = links_.plan_way, start = joint_angles(links_.panel.session.arm), tip = to_world(target)] {
            return plan(start, tip);
        };
    plan_apart(std::move(running), std::move(plan));
}

void ControlExecutor::start_home_plan(uint64_t sequence, const JointAngles& home, int obstacle, uint32_t now) {
    Running running{sequence, Motion::pause(0), now};
    running.home_blocked = obstacle;
    std::function<PlannedMotion()> plan;
    if (links_.plan_pose)
        plan = [plan = links_.plan_pose, start = joint_angles(links_.panel.session.arm), home] {
            return plan(start, home);
        };
    plan_apart(std::move(running), std::move(plan));
}

bool ControlExecutor::take_plan(uint32_t now) {
    PlannedMotion way;
    {
        std::lock_guard<std::mutex> lock(running_->plan->mutex);
        if (!running_->plan->done) return false;
        way = std::move(running_->plan->way);
    }
    running_->plan.reset();
    const std::string where = window_text(running_->target);
    if (running_->home_blocked && (way.outcome != PlannedMotion::Outcome::found || way.waypoints.empty())) {
        // No way round either: refused as the straight motion is.
        finish(blocked_answer(*running_->home_blocked));
        return true;
    }
    if (way.outcome != PlannedMotion::Outcome::found || way.waypoints.empty()) {
        const std::string answer =
            (way.outcome == PlannedMotion::Outcome::unreachable ? "error unreachable: " : "error nopath: ") + where;
        if (!running_->answered) {
            links_.panel.session.console.print("No way to %s\n", where.c_str());
            if (links_.notice) links_.notice("No way to " + where);
        }
        finish(answer);
        return true;
    }
    // Checked again over its whole motion, as every command's motion is.
    for (std::size_t i = 1; i < way.waypoints.size(); ++i)
        if (std::optional<int> obstacle = blocked(way.waypoints[i - 1], way.waypoints[i])) {
            finish(blocked_answer(*obstacle));
            return true;
        }
    const bool home = running_->home_blocked.has_value();
    running_->motion =
        Motion::through_joint_path(std::move(way.waypoints), joint_radii(links_.panel.session.arm), joint_speed_);
    running_->started = now;
    running_->finished = home ? "ok" : "ok " + exact_number_text(way.length_degrees);
    return true;
}

void ControlExecutor::follow_holder() {
    const ControlQueue::Holder holder = links_.queue.holder();
    // A controller that has gone leaves the arm where it is; a move by hand
    // (a Shift press) is nobody's and goes on.
    const bool left = held_ && (holder.lease != lease_ || !holder.held);
    if ((holder.lease != lease_ || !holder.held) && running_ && running_->answered) running_.reset();
    // Speeds are the arm's: a new controller finds them as the last one left them.
    lease_ = holder.lease;
    held_ = holder.held;
    if (left) lift_brush();
    holder_ = holder.held ? holder.address : std::string();
}

// Each mark cuts the command stream at a sequence number: with mark 5 a running command 3 is
// ended, while a running command 6 goes on. The interrupted commands get their errors before the
// stop gets its ok.
void ControlExecutor::answer_stops() {
    while (std::optional<uint64_t> mark = links_.queue.first_stop(lease_)) {
        interrupt("error interrupted: stopped", *mark);
        send("ok");
        links_.queue.drop_first_stop(lease_);
    }
}

void ControlExecutor::interrupt(const char* why, std::optional<uint64_t> upto) {
    // A move by hand (a Shift press) is the operator's: a controller's stop
    // leaves it be, and it has nobody to answer.
    if (running_ && running_->answered && (!upto || running_->sequence <= *upto)) {
        running_.reset();
        send(why);
    }
    for (std::size_t n = links_.queue.take_all(lease_, upto).size(); n > 0; --n) send(why);
}

bool ControlExecutor::start_next(uint32_t now) {
    while (std::optional<ControlRequest> request = links_.queue.take(lease_)) {
        if (request->line.kind != ParsedLine::Kind::command) {
            send(std::move(request->line.answer));
            continue;
        }
        if (std::optional<std::string> answer = begin(request->line.command, request->sequence, now)) {
            if (!answer->empty()) send(std::move(*answer));  // empty: answered already
            continue;
        }
        return true;  // running_ holds its motion
    }
    return false;
}

std::optional<std::string> ControlExecutor::begin(const ControlCommand& command, uint64_t sequence, uint32_t now) {
    switch (command.verb) {
    case ControlVerb::wait:
        start_motion(sequence, Motion::pause(command.values.at(0)), now);
        return std::nullopt;
    case ControlVerb::moveto:
    case ControlVerb::path:
        return begin_tip_path(command.points, sequence, now);
    case ControlVerb::go_to:
        start_plan(sequence, command.points.at(0), true, now);
        return std::nullopt;
    case ControlVerb::turn:
    case ControlVerb::joints:
    case ControlVerb::home:
        return begin_joint_motion(command, sequence, now);
    case ControlVerb::state:
    case ControlVerb::help:
    case ControlVerb::now:
    case ControlVerb::stop:
    case ControlVerb::token:
    case ControlVerb::watch:
    case ControlVerb::unwatch:
    case ControlVerb::paint:
    case ControlVerb::clear:
    case ControlVerb::tipspeed:
    case ControlVerb::jointspeed:
        break;
    }
    return answer_at_once(command);
}

std::string ControlExecutor::answer_at_once(const ControlCommand& command) {
    ArmSession& session = links_.panel.session;
    switch (command.verb) {
    case ControlVerb::state:
        return state_answer(session.arm, session.painting);
    case ControlVerb::help:
        return help_answer();
    case ControlVerb::now:
        // Answered by the network thread ahead of the queue; here only when
        // handed on anyway.
        return "now " + report_words(report_arm(session.arm, session.painting));
    case ControlVerb::watch:
        // The answer first, then the stream: no state line before its ok.
        send("ok");
        if (links_.watch) links_.watch(lease_, true);
        return std::string();
    case ControlVerb::unwatch:
        // The stream ends before the answer: no state line after its ok.
        if (links_.watch) links_.watch(lease_, false);
        break;
    case ControlVerb::paint:
        if (session.painting != command.paint) {
            toggle_painting(links_.panel);
            if (links_.show_painting) links_.show_painting(session.painting);
        }
        break;
    case ControlVerb::clear:
        press_clear(links_.panel);
        break;
    case ControlVerb::tipspeed:
        tip_speed_ = command.values.at(0);
        break;
    case ControlVerb::jointspeed:
        joint_speed_ = command.values.at(0);
        break;
    default:  // stop and token; the motions are begun in begin()
        break;
    }
    return "ok";
}

std::optional<std::string> ControlExecutor::begin_joint_motion(const ControlCommand& command, uint64_t sequence,
                                                               uint32_t now) {
    const Arm& arm = links_.panel.session.arm;
    const JointAngles current = joint_angles(arm);
    JointAngles target = current;
    if (command.verb == ControlVerb::turn) {
        target[static_cast<std::size_t>(command.joint - 1)] += command.values.at(0);
    } else if (command.verb == ControlVerb::joints) {
        target = {command.values.at(0), command.values.at(1), command.values.at(2)};
    } else {
        // home: the start-up pose with each joint's whole turns left out: a
        // joint wound a turn round is already home.
        target = nearest_turns({90, 0, 0}, current);
        if (target == current) return std::string("ok");
        if (std::optional<int> obstacle = blocked(current, target)) {
            start_home_plan(sequence, target, *obstacle, now);
            return std::nullopt;
        }
    }
    if (std::optional<int> obstacle = blocked(current, target)) return blocked_answer(*obstacle);
    start_motion(sequence, Motion::through_joints(current, target, joint_radii(arm), joint_speed_), now);
    return std::nullopt;
}

void ControlExecutor::start_motion(uint64_t sequence, Motion motion, uint32_t now) {
    running_.emplace(sequence, std::move(motion), now);
}

std::optional<int> ControlExecutor::blocked(const JointAngles& from, const JointAngles& to) const {
    if (!links_.blocked_by) return std::nullopt;
    return links_.blocked_by(from, to);
}

std::optional<std::string> ControlExecutor::begin_tip_path(const std::vector<WindowPoint>& points, uint64_t sequence,
                                                           uint32_t now) {
    const WorldPoint tip = links_.panel.session.arm.tip();
    // The region a drag reaches is convex: the segments lie in it when every
    // point does, the tip's place included.
    if (!drag_reaches(tip.x, tip.y)) return "error unreachable: " + window_text(to_window(tip));
    std::vector<WorldPoint> way;
    way.reserve(points.size());
    for (const WindowPoint& p : points) {
        const WorldPoint w = to_world(p);
        if (!drag_reaches(w.x, w.y)) return "error unreachable: " + window_text(p);
        way.push_back(w);
    }
    Motion motion = Motion::along(tip, std::move(way), tip_speed_);
    // Checked whole before anything moves.
    if (links_.blocked_by) {
        if (std::optional<int> obstacle = first_block_along(motion, links_.panel.session.arm, links_.blocked_by))
            return blocked_answer(*obstacle);
    }
    start_motion(sequence, std::move(motion), now);
    return std::nullopt;
}

void ControlExecutor::apply(const MotionStep& step) {
    ArmSession& session = links_.panel.session;
    // Tip steps are solved only now, from the arm's present pose, while joint steps already carry
    // their angles.
    const JointAngles pose = step.kind == MotionStep::Kind::tip ? drag_pose(session.arm, step.tip) : step.joints;
    pose_joints(session, pose);
    if (links_.panel.publish_state) links_.panel.publish_state();
}
