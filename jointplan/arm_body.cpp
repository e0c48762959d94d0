/*
 * Brings obstacles and joint angles into one world frame and tests the links against the obstacles
 * there. A pose becomes four points, and pose_is_free checks the segment between each neighbouring
 * pair against each box, stopping at the first hit. Nothing is kept between calls.
 */
#include "jointplan/arm_body.h"

#include <cmath>

#include "arm/canvas_point.h"
#include "arm/matrix.h"
#include "jointplan/segment_box.h"

WorldBox to_world(const WindowObstacle& o) {
    // Flipping y swaps the edges, so the window's bottom gives low_y: left 500, top 400, right
    // 600, bottom 450 become 25, 20, 125, 70.
    return {o.left - kJointWindowX, kJointWindowY - o.bottom, o.right - kJointWindowX, kJointWindowY - o.top};
}

std::vector<WorldBox> to_world(const std::vector<WindowObstacle>& obstacles) {
    std::vector<WorldBox> boxes;
    boxes.reserve(obstacles.size());
    for (const WindowObstacle& o : obstacles) boxes.push_back(to_world(o));
    return boxes;
}

ArmPoints arm_points(const ArmBody& body, const JointAngles& angles) {
    Arm arm = make_start_arm();
    // links[0] stays as make_start_arm built it; joint i drives links[i + 1].
    for (int i = 0; i < 3; ++i) arm.links[i + 1].params = {body.lengths[i], angles[i]};
    forward_kinematics(arm);
    return {arm.links[1].start, arm.links[2].start, arm.links[3].start, arm.links[3].end};
}

ArmPoints quick_arm_points(const ArmBody& body, const JointAngles& angles) {
    ArmPoints points{};
    double heading = 0;
    for (int i = 0; i < 3; ++i) {
        heading += angles[i];
        const double r = degrees_to_radians(heading);
        points[i + 1] = {points[i].x + body.lengths[i] * std::cos(r), points[i].y + body.lengths[i] * std::sin(r)};
    }
    return points;
}

std::array<std::array<double, 3>, 3> link_reaches(const ArmBody& body) {
    std::array<std::array<double, 3>, 3> reach{};
    // Lengths 150, 100, 75 give reach[2] = 325, 175, 75 and reach[1] = 250, 100, 0.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i <= k; ++i)
            for (int j = i; j <= k; ++j) reach[k][i] += std::fabs(body.lengths[j]);
    return reach;
}

bool pose_is_free(const ArmBody& body, const JointAngles& angles, const std::vector<WindowObstacle>& obstacles) {
    const ArmPoints p = arm_points(body, angles);
    for (const WindowObstacle& o : obstacles) {
        const WorldBox box = to_world(o);
        for (int k = 0; k < 3; ++k)
            if (segment_enters_box(p[k], p[k + 1], box)) return false;
    }
    return true;
}
