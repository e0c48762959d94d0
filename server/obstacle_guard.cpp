/*
 * Tells whether the arm's links would meet a scene obstacle, and names that obstacle by its line
 * in the scene file. The constructor splits the obstacles into rectangles and line numbers at
 * equal indexes, so an index found among the rectangles picks the line. Moves by hand are turned
 * into joint motions and share the controller's check; planning goes to the joint planner.
 */
#include "server/obstacle_guard.h"

#include "jointplan/segment_box.h"

namespace {

ArmBody body_of(const Arm& arm) {
    // Only entries 1 to 3 of links give the body its lengths; entry 0 is left out.
    return ArmBody{{arm.links[1].params.length, arm.links[2].params.length, arm.links[3].params.length}};
}

std::vector<WindowObstacle> windows_of(const std::vector<CanvasObstacle>& obstacles) {
    std::vector<WindowObstacle> out;
    out.reserve(obstacles.size());
    for (const CanvasObstacle& o : obstacles)
        out.push_back({static_cast<double>(o.left),
                       static_cast<double>(o.top),
                       static_cast<double>(o.right),
                       static_cast<double>(o.bottom)});
    return out;
}

}  // namespace

ObstacleGuard::ObstacleGuard(const std::vector<CanvasObstacle>& obstacles, const Arm& arm)
    : body_(body_of(arm)), obstacles_(windows_of(obstacles)), checker_(body_, obstacles_) {
    for (const CanvasObstacle& o : obstacles) lines_.push_back(o.line);
}

std::optional<int> ObstacleGuard::hand_move_blocked(const Arm& before, const Arm& after) const {
    const JointAngles from = joint_angles(before);
    // A joint going from 350 to 10 degrees is checked over the 20 degrees it turns, not over 340.
    return motion_blocked(from, short_way_end(from, joint_angles(after)));
}

std::optional<int> ObstacleGuard::motion_blocked(const JointAngles& from, const JointAngles& to) const {
    if (obstacles_.empty()) return std::nullopt;
    const std::optional<std::size_t> index = checker_.first_blocking(from, to);
    if (!index) return std::nullopt;
    return lines_.at(*index);
}

std::optional<int> ObstacleGuard::touching(const JointAngles& pose) const {
    const ArmPoints points = arm_points(body_, pose);
    for (std::size_t i = 0; i < obstacles_.size(); ++i) {
        const WorldBox box = to_world(obstacles_[i]);
        // Three links lie between four points: link 0 joins points 0 and 1, link 2 joins points 2
        // and 3. A distance of 0 already counts as touching.
        for (std::size_t link = 0; link < 3; ++link)
            if (segment_box_distance(points[link], points[link + 1], box) <= 0) return lines_[i];
    }
    return std::nullopt;
}

PlannedWay ObstacleGuard::plan(const JointAngles& start, WorldPoint target) const {
    PlanSettings settings;
    settings.most_settled_nodes = kMostPlannedPoses;
    PlannedMotion motion = plan_joint_motion(body_, obstacles_, start, target, settings);
    PlannedWay way;
    switch (motion.outcome) {
    case PlannedMotion::Outcome::found:
        way.outcome = PlannedWay::Outcome::found;
        break;
    case PlannedMotion::Outcome::unreachable:
        way.outcome = PlannedWay::Outcome::unreachable;
        break;
    case PlannedMotion::Outcome::nopath:
        way.outcome = PlannedWay::Outcome::nopath;
        break;
    case PlannedMotion::Outcome::gave_up:
        way.outcome = PlannedWay::Outcome::gave_up;
        break;
    }
    way.waypoints = std::move(motion.waypoints);
    way.length_degrees = motion.length_degrees;
    way.settled = motion.nodes_settled;
    return way;
}
