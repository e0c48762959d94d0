// The poses that put the tip exactly on a point. With three joints for a
// two-dimensional tip they form curves: for each direction phi of link 3
// the wrist is fixed, and joints 1 and 2 reach it in up to two ways (elbow
// one way or the other). The directions are sampled finely, together with
// the directions where the wrist lies exactly at the arm's nearest or
// farthest reach (where the feasible directions may be a tiny range).
#pragma once

#include <vector>

#include "arm/arm.h"
#include "jointplan/arm_body.h"

// How far the tip may lie from joint 1, and how near: the sum of the
// lengths, and the shortest length left over when the others fold back.
double farthest_reach(const ArmBody& body);
double nearest_reach(const ArmBody& body);

// Poses (angles as computed, not wrapped: adding whole turns of 360 degrees
// would move the tip by the shortened pi's rounding) whose tip is at `target` (world
// coordinates), one or two per sampled direction of link 3, every
// `direction_step` degrees (> 0). Empty when the target is out of reach or
// not finite.
std::vector<JointAngles> tip_poses(const ArmBody& body, WorldPoint target, double direction_step);

// The poses with the tip on `target`, along both bends of the elbow, so
// densely that each pose differs from the next by at most `gap` degrees in
// every joint (each joint the short way round) wherever the curve of poses
// goes on; at the reach limits, where it turns back, down to directions a
// ten-thousandth of a degree apart. Empty when the target is out of reach.
std::vector<JointAngles> dense_tip_poses(const ArmBody& body, WorldPoint target, double gap);
