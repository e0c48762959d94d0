// Plans a collision-free motion of the whole arm, in joint space, from a
// start pose to any pose that puts the tip on a target point (goto), or to
// one given pose up to whole turns (home), over a scene's free-space map.
//
// The start joins the lattice at a corner of the lattice cell it stands in,
// by a straight motion; the search (A*) runs over the map's free steps, one
// joint one step at a time, each costing its degrees; the last step goes
// straight from a node to an exact goal pose within the node's cell. The
// motion found is the shortest such motion in joint travel (the estimate
// never exceeds the travel left: the travel joints 1 and 2 need over the
// map's projection onto them, and the joint-space distance to the goals).
// It is then pulled taut: a waypoint is dropped wherever the straight
// motion past it is free, which never makes it longer. Motions that join
// the lattice or leave it, and the shortcuts, are checked by the
// MotionChecker; the lattice steps are free by the map's construction.
//
// The map's components answer nopath at once when no lattice node that
// the start joins lies in a component with a node the goals are near;
// otherwise the search ends with a motion or, having seen the whole
// component, with nopath.
#pragma once

#include <cstddef>
#include <vector>

#include "arm/arm.h"
#include "jointplan/arm_body.h"
#include "jointplan/free_space_map.h"
#include "jointplan/planned_motion.h"

// Target in world coordinates. unreachable: the target is out of the arm's
// reach, inside an obstacle, or not finite. nopath: no motion at the map's
// resolution (also when the start pose is not finite or already passes
// through an obstacle).
PlannedMotion plan_joint_motion(const FreeSpaceMap& map, const JointAngles& start, WorldPoint target);

// To `goal`, each of its joints taken at whichever whole turn (of 360) the
// motion arrives (home: the start-up pose, turns left out). A start that already
// is the goal up to whole turns gives a motion of one waypoint and length 0.
PlannedMotion plan_motion_to_pose(const FreeSpaceMap& map, const JointAngles& start, const JointAngles& goal);

// With nothing in the way: straight to the goal pose nearest the start in
// joint travel.
PlannedMotion plan_in_the_open(const ArmBody& body, const JointAngles& start, WorldPoint target);

// The goal pose up to whole turns nearest `from`, joint by joint. goto
// takes turns of kArmTurnDegrees, which put the tip exactly where the goal
// pose does; home takes whole 360s, so that a joint at -360 is home.
JointAngles nearest_turns(const JointAngles& goal, const JointAngles& from, double turn = 360);
