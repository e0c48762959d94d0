// Plans a collision-free motion of the whole arm, in joint space, from a
// start pose to any pose that puts the tip on a target point.
//
// The search runs over a lattice anchored at the start pose, every joint in
// whole steps (1 degree unless set otherwise); a step moves any non-empty
// set of joints one step each, straight in joint space, and costs the
// degrees turned. The last step goes straight from a node to an exact pose
// for the target whose every joint lies within one step of the node. Every
// step is checked over its whole motion (MotionChecker). A* with the
// joint-space distance to the nearest goal pose as its estimate (weighted,
// see PlanSettings), so the motion found is short; when the reachable
// lattice holds no way to a goal, the answer is nopath.
#pragma once

#include <cstddef>
#include <vector>

#include "arm/arm.h"
#include "jointplan/arm_body.h"

struct PlanSettings {
    // Lattice steps per full turn of a joint: 360 gives 1 degree. Values
    // outside 4..720 are taken as the nearest of them.
    int steps_per_turn = 360;
    // How finely the direction of link 3 is sampled for goal poses (degrees).
    double goal_direction_step = 1.0;
    // How much the estimate of the travel left weighs against the travel
    // done (>= 1). 1 finds the shortest motion on the lattice; more settles
    // far fewer nodes where obstacles force a detour, and the motion found
    // is at most this many times the shortest. Completeness does not
    // depend on it.
    double estimate_weight = 6.0;
    // Settle at most this many lattice nodes before giving up (0: no limit,
    // the search is complete). For callers with a time budget.
    std::size_t most_settled_nodes = 0;
};

struct PlannedMotion {
    // gave_up only with PlanSettings::most_settled_nodes.
    enum class Outcome { found, unreachable, nopath, gave_up };
    Outcome outcome = Outcome::nopath;
    // Unwrapped angles from the start pose to the exact goal pose; each
    // pair of neighbours is one straight joint-space step. Empty unless found.
    std::vector<JointAngles> waypoints;
    double length_degrees = 0;      // summed over joints and steps
    std::size_t nodes_settled = 0;  // lattice nodes the search settled
};

// Obstacles in window pixels (see arm_body.h); target in world coordinates.
// unreachable: the target is out of the arm's reach, inside an obstacle, or
// not finite. nopath: no motion at the lattice's resolution (also when the
// start pose is not finite or already passes through an obstacle).
PlannedMotion plan_joint_motion(const ArmBody& body, const std::vector<WindowObstacle>& obstacles,
                                const JointAngles& start, WorldPoint target, const PlanSettings& settings = {});
