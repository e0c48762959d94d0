// The obstacles of --scene as the server's moves meet them: whether a move
// by hand or a controller's motion would take a link through one (and which
// line of the scene file it is), whether the start-up pose touches one, and
// goto's planner. Plain C++ over the joint-space planning core.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arm/arm.h"
#include "arm/canvas_obstacle.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"
#include "server/control_executor.h"

// How many lattice poses goto settles before it gives up (some seconds).
constexpr std::size_t kMostPlannedPoses = 1000000;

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

    // goto: a way from start to a pose with the tip at target (world).
    PlannedWay plan(const JointAngles& start, WorldPoint target) const;

private:
    ArmBody body_;
    std::vector<WindowObstacle> obstacles_;
    std::vector<int> lines_;
    MotionChecker checker_;
};
