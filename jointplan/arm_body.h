// The arm as a body for planning: three links from joint 1 to the tip, and
// the obstacles they must keep out of, all in world coordinates (joint 1 at
// the origin, y upwards). A scene's obstacles come as world boxes
// (world_box in arm/frames.h and arm/canvas_obstacle.h).
#pragma once

#include <array>
#include <vector>

#include "arm/arm.h"
#include "arm/matrix.h"

// The arm converts degrees with a shortened pi, so 360 of its degrees fall
// short of a whole turn by about 4e-7 degrees (2e-6 px at the tip): a pose
// plus this many degrees is exactly the same pose.
constexpr double kArmTurnDegrees = 360 * (3.14159265358979323846 / kPi);

// Link lengths of links 1 to 3; joint 1 stands at the world origin.
struct ArmBody {
    std::array<double, 3> lengths{kLinkLengths[0], kLinkLengths[1], kLinkLengths[2]};
};

// Joint 1, the elbow, the wrist and the tip in world coordinates.
using ArmPoints = std::array<WorldPoint, 4>;

// Exactly as the arm's own forward kinematics computes them (arm/arm.cpp),
// so that a pose judged here is the pose the server shows.
ArmPoints arm_points(const ArmBody& body, const JointAngles& angles);

// The same points from sums of angles: faster, and equal to the above up to
// rounding (far below a pixel). The planner's conservative checks use it.
ArmPoints quick_arm_points(const ArmBody& body, const JointAngles& angles);

// For each link, how far its farthest point may lie from joints 1..3:
// reach[k][i] = the sum of the lengths of links i..k (0 when i > k).
std::array<std::array<double, 3>, 3> link_reaches(const ArmBody& body);

// Whether no link passes through the inside of any box (exact for the
// pose's points as the arm computes them). A link may lie along an edge or
// touch a corner.
bool pose_is_free(const ArmBody& body, const JointAngles& angles, const std::vector<WorldBox>& boxes);
