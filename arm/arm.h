// The planar three-joint arm: a base offset and three links, each with its
// length and joint angle, and the world points forward kinematics derives.
#pragma once

#include <array>

#include "arm/frames.h"

struct JointParams {
    double length;
    double angle;  // degrees, counter-clockwise; never wrapped
};

struct Link {
    JointParams params;
    WorldPoint start;
    WorldPoint end;
};

// Lengths of links 1 to 3 (pixels): the server's arm, the planner's body
// and the standalone painter's links.
constexpr double kLinkLengths[3] = {150, 100, 75};

// links[0] is the base (its length offsets joint 1 along x; its angle is only
// carried in messages), links[1..3] are turned by joints 1..3.
struct Arm {
    std::array<Link, 4> links;

    WorldPoint tip() const { return links[3].end; }
};

// Lengths 0, 150, 100, 75 and angles 0, 90, 0, 0; points not yet computed.
Arm make_start_arm();

// The angles of joints 1 to 3 of an arm.
JointAngles joint_angles(const Arm& arm);

// Recomputes start and end of links 1 to 3 as left-to-right products of the
// joint transforms applied to the origin.
void forward_kinematics(Arm& arm);
