#include "server/control_executor.h"

#include <cmath>
#include <utility>

#include "arm/canvas_point.h"
#include "arm/reach.h"

namespace {

WorldPoint to_world(WindowPoint p) { return {p.x - kJointWindowX, kJointWindowY - p.y}; }

std::string window_text(double x, double y) { return exact_number_text(x) + " " + exact_number_text(y); }

}  // namespace

std::string state_answer(const Arm& arm, bool painting) {
    const WorldPoint tip = arm.tip();
    std::string answer = "ok joints";
    for (int joint = 1; joint <= 3; ++joint) answer += " " + exact_number_text(arm.links[joint].params.angle);
    answer += " tip " + window_text(tip.x + kJointWindowX, kJointWindowY - tip.y);
    answer += painting ? " paint on" : " paint off";
    return answer;
}

ControlExecutor::ControlExecutor(ControlLinks links, std::size_t most_steps_per_run, double longest_run_ms)
    : links_(std::move(links)), most_steps_per_run_(most_steps_per_run), longest_run_ms_(longest_run_ms) {}

bool ControlExecutor::run(uint32_t now) {
    // A refresh lets the toolkit handle events, which may call run() again.
    if (inside_run_) return running_.has_value();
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
        const double elapsed = static_cast<uint32_t>(now - running_->started);
        while (!(behind_ = time_is_up(steps))) {
            const std::optional<MotionStep> step = running_->motion.next_due(elapsed);
            if (!step) break;
            apply(*step);
            ++steps;
        }
        if (!running_->motion.finished()) break;
        running_.reset();
        send("ok");
        if (behind_) break;
    }

    const bool busy = running_.has_value() || links_.queue.waiting() > 0;
    if (links_.console) links_.console->release();
    links_.refresh.release();  // may handle events: nothing below touches the state
    inside_run_ = false;
    return busy;
}

void ControlExecutor::moved_by_hand() {
    if (!held_) return;
    interrupt("error interrupted: moved by hand", std::nullopt);
}

void ControlExecutor::follow_holder() {
    const ControlQueue::Holder holder = links_.queue.holder();
    if (holder.lease != lease_ || !holder.held) running_.reset();  // gone: the arm stays where it is
    if (holder.lease != lease_) {
        lease_ = holder.lease;
        tip_speed_ = kDefaultTipSpeed;
        joint_speed_ = kDefaultJointSpeed;
    }
    held_ = holder.held;
    holder_ = holder.held ? holder.address : std::string();
}

void ControlExecutor::answer_stops() {
    while (std::optional<uint64_t> mark = links_.queue.first_stop(lease_)) {
        interrupt("error interrupted: stopped", *mark);
        send("ok");
        links_.queue.drop_first_stop(lease_);
    }
}

void ControlExecutor::interrupt(const char* why, std::optional<uint64_t> upto) {
    if (running_ && (!upto || running_->sequence <= *upto)) {
        running_.reset();
        send(why);
    }
    while (links_.queue.take(lease_, upto)) send(why);
}

bool ControlExecutor::start_next(uint32_t now) {
    while (std::optional<ControlRequest> request = links_.queue.take(lease_)) {
        if (request->line.kind != ParsedLine::Kind::command) {
            send(std::move(request->line.answer));
            continue;
        }
        if (std::optional<std::string> answer = begin(request->line.command, request->sequence, now)) {
            send(std::move(*answer));
            continue;
        }
        return true;  // running_ holds its motion
    }
    return false;
}

std::optional<std::string> ControlExecutor::begin(const ControlCommand& command, uint64_t sequence, uint32_t now) {
    ArmSession& session = links_.panel.session;
    const JointAngles current = joint_angles(session.arm);
    JointAngles target = current;
    switch (command.verb) {
    case ControlVerb::state:
        return state_answer(session.arm, session.painting);
    case ControlVerb::help:
        return help_answer();
    case ControlVerb::stop:
    case ControlVerb::token:
        return std::string("ok");
    case ControlVerb::paint:
        if (session.painting != command.paint) {
            toggle_painting(links_.panel);
            if (links_.show_painting) links_.show_painting(session.painting);
        }
        return std::string("ok");
    case ControlVerb::tipspeed:
        tip_speed_ = command.values.at(0);
        return std::string("ok");
    case ControlVerb::jointspeed:
        joint_speed_ = command.values.at(0);
        return std::string("ok");
    case ControlVerb::wait:
        running_ = Running{sequence, Motion::pause(command.values.at(0)), now};
        return std::nullopt;
    case ControlVerb::moveto:
    case ControlVerb::path:
        return begin_tip_path(command.points, sequence, now);
    case ControlVerb::turn:
        target[static_cast<std::size_t>(command.joint - 1)] += command.values.at(0);
        break;
    case ControlVerb::joints:
        target = {command.values.at(0), command.values.at(1), command.values.at(2)};
        break;
    case ControlVerb::home:
        target = {90, 0, 0};
        break;
    }
    running_ = Running{sequence, Motion::through_joints(current, target, joint_radii(session.arm), joint_speed_), now};
    return std::nullopt;
}

std::optional<std::string> ControlExecutor::begin_tip_path(const std::vector<WindowPoint>& points, uint64_t sequence,
                                                           uint32_t now) {
    const WorldPoint tip = links_.panel.session.arm.tip();
    // The region a drag reaches is convex: the segments lie in it when every
    // point does, the tip's place included.
    if (!drag_reaches(tip.x, tip.y))
        return "error unreachable: " + window_text(tip.x + kJointWindowX, kJointWindowY - tip.y);
    std::vector<WorldPoint> way;
    way.reserve(points.size());
    for (const WindowPoint& p : points) {
        const WorldPoint w = to_world(p);
        if (!drag_reaches(w.x, w.y)) return "error unreachable: " + window_text(p.x, p.y);
        way.push_back(w);
    }
    running_ = Running{sequence, Motion::along(tip, std::move(way), tip_speed_), now};
    return std::nullopt;
}

void ControlExecutor::apply(const MotionStep& step) {
    ArmSession& session = links_.panel.session;
    JointAngles pose = step.joints;
    if (step.kind == MotionStep::Kind::tip) {
        // The pose a drag to the point gives. The drag's solution may add a
        // whole turn to a joint at any step; taken over thousands of steps
        // the angles would run to hundreds of thousands of degrees, and a
        // later `home` would take hours to turn them back. Each joint keeps
        // its turn instead: the same pose, within half a turn of the last.
        scratch_.arm = session.arm;
        reach_to(scratch_, step.tip.x, step.tip.y);
        const JointAngles was = joint_angles(session.arm);
        pose = joint_angles(scratch_.arm);
        for (std::size_t i = 0; i < pose.size(); ++i) pose[i] -= 360 * std::round((pose[i] - was[i]) / 360);
    }
    pose_joints(session, pose);
    if (links_.panel.publish_state) links_.panel.publish_state();
}
