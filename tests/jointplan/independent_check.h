// The tests' own judgement of poses and motions, written apart from the
// planning core: the arm's forward kinematics, a separating-axis test of a
// segment against an open box, and motions sampled so densely that no
// point of the arm moves more than a twentieth of a pixel between samples.
#pragma once

#include <vector>

#include "jointplan/arm_body.h"

// Whether the segment a-b meets the open box l < x < r, b < y < t (world).
bool crosses_open_box(WorldPoint a, WorldPoint b, double l, double bottom, double r, double top);

// Whether the pose passes through some obstacle grown by `margin` pixels on
// every side (margin 0: the obstacle itself).
bool pose_hits(const ArmBody& body, const JointAngles& angles, const std::vector<WorldBox>& obstacles,
               double margin = 0);

// Whether any densely sampled pose of the straight motion hits an obstacle
// grown by `margin`.
bool sampled_motion_hits(const ArmBody& body, const JointAngles& from, const JointAngles& to,
                         const std::vector<WorldBox>& obstacles, double margin = 0);
