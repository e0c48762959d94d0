#include "control/drag_steps.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "arm/reach_solver.h"

JointAngles drag_pose(const Arm& from, WorldPoint tip) {
    // The drag's solution may add a whole turn to a joint at any step; taken
    // over thousands of steps the angles would run to hundreds of thousands
    // of degrees, and a later `home` would take hours to turn them back.
    // Each joint keeps its turn instead: the same pose, within half a turn
    // of the last.
    const JointAngles was = joint_angles(from);
    JointAngles pose = joint_angles(solve_reach(from, tip).arm);
    for (std::size_t i = 0; i < pose.size(); ++i) pose[i] -= 360 * std::round((pose[i] - was[i]) / 360);
    return pose;
}

std::optional<int> first_block_along(Motion motion, Arm arm, const MotionCheck& blocked_by) {
    while (std::optional<MotionStep> step = motion.next_due(motion.duration_ms())) {
        const JointAngles from = joint_angles(arm);
        const JointAngles to = drag_pose(arm, step->tip);
        if (std::optional<int> obstacle = blocked_by(from, to)) return obstacle;
        for (std::size_t i = 0; i < 3; ++i) arm.links[i + 1].params.angle = to[i];
        forward_kinematics(arm);
    }
    return std::nullopt;
}
