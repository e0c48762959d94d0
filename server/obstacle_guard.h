// The obstacles of --scene as the server's moves meet them: whether a move
// by hand or a controller's motion would take a link through one (and which
// line of the scene file it is), whether the start-up pose touches one, and
// goto's and home's planner over the scene's free-space map, made once on a
// thread of its own. Plain C++ over the joint-space planning core.
#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arm/arm.h"
#include "arm/canvas_obstacle.h"
#include "jointplan/free_space_map.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"
#include "platform/console.h"

class ObstacleGuard {
public:
    explicit ObstacleGuard(const std::vector<CanvasObstacle>& obstacles, const Arm& arm);

    // A move by hand from one arm to the other: each joint turns the short
    // way. The line of the first obstacle in the file it would enter.
    std::optional<int> hand_move_blocked(const Arm& before, const Arm& after) const;

    // A controller's straight motion through joint space.
    std::optional<int> motion_blocked(const JointAngles& from, const JointAngles& to) const;

    // The line of the first obstacle that a link of this pose touches or
    // enters; none when it stands clear of them all.
    std::optional<int> touching(const JointAngles& pose) const;

    // Starts making the free-space map (with obstacles only), and says on
    // the console how long it took once it is made.
    void start_mapping(Console& console);

    // goto: a way from start to a pose with the tip at target (world).
    // Waits for the map.
    PlannedMotion plan(const JointAngles& start, WorldPoint target) const;
    // home: a way round the obstacles to the pose, up to whole turns.
    PlannedMotion plan_to_pose(const JointAngles& start, const JointAngles& goal) const;

private:
    void start_mapping(Console* console) const;  // with map_mutex_ held
    const FreeSpaceMap& map() const;

    ArmBody body_;
    std::vector<WorldBox> obstacles_;  // the scene's, in file order
    std::vector<int> lines_;
    MotionChecker checker_;
    mutable std::mutex map_mutex_;
    mutable std::shared_future<std::shared_ptr<const FreeSpaceMap>> map_;
};
