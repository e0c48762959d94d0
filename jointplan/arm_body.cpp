/*
 * Turns three joint angles into the arm's joints and tip, either by the arm's own kinematics or by
 * a running sum of angles, and tests the links of the former against boxes.
 */
#include "jointplan/arm_body.h"

#include <cmath>

#include "arm/matrix.h"
#include "jointplan/segment_box.h"

ArmPoints arm_points(const ArmBody& body, const JointAngles& angles) {
    Arm arm = make_start_arm();
    for (int i = 0; i < 3; ++i) arm.links[i + 1].params = {body.lengths[i], angles[i]};
    forward_kinematics(arm);
    return {arm.links[1].start, arm.links[2].start, arm.links[3].start, arm.links[3].end};
}

ArmPoints quick_arm_points(const ArmBody& body, const JointAngles& angles) {
    ArmPoints points{};
    double heading = 0;
    for (int i = 0; i < 3; ++i) {
        // Each angle is measured from the link before, so headings add up: angles 90, -90, 0 with
        // lengths 1 give (0, 1), (1, 1), (2, 1).
        heading += angles[i];
        const double r = degrees_to_radians(heading);
        points[i + 1] = {points[i].x + body.lengths[i] * std::cos(r), points[i].y + body.lengths[i] * std::sin(r)};
    }
    return points;
}

std::array<std::array<double, 3>, 3> link_reaches(const ArmBody& body) {
    std::array<std::array<double, 3>, 3> reach{};
    // Lengths 3, 2, 1 give reach[2][0] = 6 and reach[1][1] = 2.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i <= k; ++i)
            for (int j = i; j <= k; ++j) reach[k][i] += std::fabs(body.lengths[j]);
    return reach;
}

bool pose_is_free(const ArmBody& body, const JointAngles& angles, const std::vector<WorldBox>& boxes) {
    const ArmPoints p = arm_points(body, angles);
    for (const WorldBox& box : boxes) {
        for (int k = 0; k < 3; ++k)
            if (segment_enters_box(p[k], p[k + 1], box)) return false;
    }
    return true;
}
