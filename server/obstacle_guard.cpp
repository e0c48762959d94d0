/*
 * Turns the scene's obstacles into world boxes once, then tests poses and motions against those
 * boxes and the arm's three link lengths. Blocking tests come back as lines of the scene file;
 * planning goes through the free-space map, which one background task builds and later calls
 * share. Without obstacles, neither the checker nor the map is consulted. The mutex covers only
 * the future that holds the map, since the methods change nothing else after construction.
 */
#include "server/obstacle_guard.h"

#include <chrono>

#include "jointplan/segment_box.h"

namespace {

ArmBody body_of(const Arm& arm) {
    return ArmBody{{arm.links[1].params.length, arm.links[2].params.length, arm.links[3].params.length}};
}

std::vector<WorldBox> boxes_of(const std::vector<CanvasObstacle>& obstacles) {
    std::vector<WorldBox> boxes;
    boxes.reserve(obstacles.size());
    for (const CanvasObstacle& o : obstacles) boxes.push_back(world_box(o));
    return boxes;
}

}  // namespace

// The checker is built from body_ and obstacles_, so both must stay declared before it. lines_
// runs parallel to obstacles_: index 2 in one is index 2 in the other.
ObstacleGuard::ObstacleGuard(const std::vector<CanvasObstacle>& obstacles, const Arm& arm)
    : body_(body_of(arm)), obstacles_(boxes_of(obstacles)), checker_(body_, obstacles_) {
    for (const CanvasObstacle& o : obstacles) lines_.push_back(o.line);
}

std::optional<int> ObstacleGuard::hand_move_blocked(const Arm& before, const Arm& after) const {
    const JointAngles from = joint_angles(before);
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
        for (std::size_t link = 0; link < 3; ++link)
            if (segment_box_distance(points[link], points[link + 1], obstacles_[i]) <= 0) return lines_[i];
    }
    return std::nullopt;
}

void ObstacleGuard::start_mapping(Console* console) const {
    // A valid future means the task has begun, so a second call starts no second build.
    if (obstacles_.empty() || map_.valid()) return;
    // The task reads this object's members and the console, so both must outlive it.
    map_ = std::async(std::launch::async, [this, console] {
               const auto begin = std::chrono::steady_clock::now();
               auto map = std::make_shared<const FreeSpaceMap>(body_, obstacles_);
               const double ms =
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
               if (console)
                   console->print("Free joint space of %zu obstacles mapped in %.0f ms (%.0f MiB)\n",
                                  obstacles_.size(),
                                  ms,
                                  double(map->bytes()) / (1 << 20));
               return std::shared_ptr<const FreeSpaceMap>(std::move(map));
           }).share();
}

PlannedMotion ObstacleGuard::plan(const JointAngles& start, WorldPoint target) const {
    // map() must not be reached without obstacles: start_mapping would leave map_ invalid, and
    // get() needs a valid future.
    if (obstacles_.empty()) return plan_in_the_open(body_, start, target);
    return plan_joint_motion(map(), start, target);
}

PlannedMotion ObstacleGuard::plan_to_pose(const JointAngles& start, const JointAngles& goal) const {
    if (obstacles_.empty()) {
        PlannedMotion way;
        way.outcome = PlannedMotion::Outcome::found;
        way.waypoints = {start, nearest_turns(goal, start)};
        return way;
    }
    return plan_motion_to_pose(map(), start, goal);
}

void ObstacleGuard::start_mapping(Console& console) {
    const std::lock_guard<std::mutex> lock(map_mutex_);
    start_mapping(&console);
}

const FreeSpaceMap& ObstacleGuard::map() const {
    std::shared_future<std::shared_ptr<const FreeSpaceMap>> map;
    {
        // Copying the future under the lock lets the wait happen outside it; map_ keeps the result
        // alive for the returned reference.
        const std::lock_guard<std::mutex> lock(map_mutex_);
        start_mapping(nullptr);  // unless begun already: quietly, when first needed
        map = map_;
    }
    return *map.get();
}
