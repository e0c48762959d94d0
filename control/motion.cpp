/*
 * Cuts a movement into small steps and hands each out once the elapsed time passed in reaches its
 * due time. The factories work out the whole duration and open the first segment or leg; next_due
 * then picks the stepping by kind, and each step taken moves the counters on, opening the next
 * segment or leg when one ends. A call gives at most one step, so a late caller repeats it with
 * the same elapsed time until nothing comes. Positions are reckoned from the start of the segment
 * or leg, not from the step before, so rounding does not pile up.
 */
#include "control/motion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "arm/matrix.h"

namespace {

// Enough steps that none moves further than a step may, or lasts longer.
std::size_t steps_for(double pixels, double ms) {
    const double steps = std::max(std::ceil(pixels / kLargestStepPixels), std::ceil(ms / kLongestStepMs));
    // At least one step, even for a piece of no length, so that dividing by the count is defined
    // and its end is still handed out.
    return steps < 1 ? 1 : static_cast<std::size_t>(steps);
}

double distance(WorldPoint a, WorldPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// Summed from the outermost link inwards: lengths 5, 4 and 3 give 12, 7 and 3.
std::array<double, 3> joint_radii(const Arm& arm) {
    const double l3 = arm.links[3].params.length;
    const double l2 = arm.links[2].params.length + l3;
    return {arm.links[1].params.length + l2, l2, l3};
}

Motion Motion::along(WorldPoint from, std::vector<WorldPoint> points, double speed) {
    Motion motion;
    motion.kind_ = Kind::tip;
    motion.ms_per_pixel_ = 1000.0 / speed;
    // The same sum, in the same order, as the steps' positions below, so
    // that the last step is due exactly at the end.
    double length = 0;
    WorldPoint at = from;
    for (const WorldPoint& p : points) {
        length += distance(at, p);
        at = p;
    }
    motion.duration_ms_ = length * motion.ms_per_pixel_;
    motion.points_ = std::move(points);
    motion.segment_start_ = from;
    // With no points there is no segment to open, and the motion is finished from the start with a
    // duration of 0.
    motion.finished_ = !motion.open_segment();
    return motion;
}

Motion Motion::through_joints(const JointAngles& from, const JointAngles& to, const std::array<double, 3>& radii,
                              double speed) {
    return through_joint_path({from, to}, radii, speed);
}

Motion Motion::through_joint_path(std::vector<JointAngles> waypoints, const std::array<double, 3>& radii,
                                  double speed) {
    Motion motion;
    motion.kind_ = Kind::joints;
    motion.radii_ = radii;
    motion.speed_ = speed;
    // Legs need two ends. A single waypoint is doubled into a leg of no length, whose one step is
    // due at 0 ms.
    if (waypoints.size() < 2) waypoints.resize(2, waypoints.empty() ? JointAngles{0, 0, 0} : waypoints.front());
    // The whole duration, leg by leg as the steps will add it up.
    for (std::size_t i = 1; i < waypoints.size(); ++i) {
        double furthest = 0;
        for (std::size_t j = 0; j < 3; ++j)
            furthest = std::max(furthest, std::fabs(waypoints[i][j] - waypoints[i - 1][j]));
        motion.duration_ms_ += furthest / speed * 1000.0;
    }
    motion.legs_ = std::move(waypoints);
    motion.next_leg_ = 2;
    motion.open_leg(motion.legs_[0], motion.legs_[1]);
    return motion;
}

void Motion::open_leg(JointAngles from, JointAngles to) {
    from_ = from;
    to_ = to;
    double furthest = 0;
    double sweep = 0;  // pixels the farthest point may travel, over all joints
    for (std::size_t i = 0; i < 3; ++i) {
        const double turn = std::fabs(to[i] - from[i]);
        furthest = std::max(furthest, turn);
        // Adding the arcs of all joints bounds the travel of any point. One joint turning 90
        // degrees at radius 100 sweeps about 157.1 pixels; at 45 degrees a second that lasts 2000
        // ms, so the leg gets max(158, 80) = 158 steps.
        sweep += degrees_to_radians(turn) * radii_[i];
    }
    leg_ms_ = furthest / speed_ * 1000.0;
    joint_steps_ = steps_for(sweep, leg_ms_);
    joint_step_ = 0;
}

Motion Motion::pause(double ms) {
    Motion motion;
    motion.kind_ = Kind::pause;
    motion.duration_ms_ = ms;
    return motion;
}

std::optional<MotionStep> Motion::next_due(double elapsed_ms) {
    if (finished_) return std::nullopt;
    switch (kind_) {
    case Kind::tip:
        return next_tip_step(elapsed_ms);
    case Kind::joints:
        return next_joint_step(elapsed_ms);
    case Kind::pause:
        // Only this call ends a pause; finished() does not change by time passing alone.
        if (elapsed_ms >= duration_ms_) finished_ = true;
        return std::nullopt;
    }
    return std::nullopt;
}

bool Motion::open_segment() {
    if (segment_ >= points_.size()) return false;
    segment_length_ = distance(segment_start_, points_[segment_]);
    segment_steps_ = steps_for(segment_length_, segment_length_ * ms_per_pixel_);
    step_ = 0;
    return true;
}

std::optional<MotionStep> Motion::next_tip_step(double elapsed_ms) {
    const std::size_t k = step_ + 1;
    const bool last = k == segment_steps_;
    // The last step adds the full length without the fraction, so its due time equals duration_ms_
    // to the bit. At 100 pixels a second, a first segment of 4 pixels has 4 steps, due at 10, 20,
    // 30 and 40 ms.
    const double along =
        last ? length_before_ + segment_length_
             : length_before_ + segment_length_ * static_cast<double>(k) / static_cast<double>(segment_steps_);
    if (along * ms_per_pixel_ > elapsed_ms) return std::nullopt;

    const WorldPoint end = points_[segment_];
    MotionStep step;
    step.kind = MotionStep::Kind::tip;
    if (last) {
        step.tip = end;
    } else {
        const double t = static_cast<double>(k) / static_cast<double>(segment_steps_);
        step.tip = {segment_start_.x + (end.x - segment_start_.x) * t,
                    segment_start_.y + (end.y - segment_start_.y) * t};
    }
    // Set before open_segment, which puts step_ back to 0 for the next segment.
    step_ = k;
    if (last) {
        length_before_ += segment_length_;
        segment_start_ = end;
        ++segment_;
        finished_ = !open_segment();
    }
    return step;
}

std::optional<MotionStep> Motion::next_joint_step(double elapsed_ms) {
    const std::size_t k = joint_step_ + 1;
    const bool last_of_leg = k == joint_steps_;
    const bool last = last_of_leg && next_leg_ >= legs_.size();
    const double t = static_cast<double>(k) / static_cast<double>(joint_steps_);
    // The final step is due at duration_ms_ itself, so asking with the full duration draws out
    // every step, whatever the legs' sums round to.
    const double due = last ? duration_ms_ : legs_before_ms_ + leg_ms_ * t;
    if (due > elapsed_ms) return std::nullopt;

    MotionStep step;
    step.kind = MotionStep::Kind::joints;
    if (last_of_leg) {
        step.joints = to_;
    } else {
        for (std::size_t i = 0; i < 3; ++i) step.joints[i] = from_[i] + (to_[i] - from_[i]) * t;
    }
    joint_step_ = k;
    if (last) {
        finished_ = true;
    } else if (last_of_leg) {
        // Added before open_leg, which overwrites leg_ms_ with the next leg's time.
        legs_before_ms_ += leg_ms_;
        open_leg(to_, legs_[next_leg_]);
        ++next_leg_;
    }
    return step;
}
