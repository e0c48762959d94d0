// A controller's tip motion takes the same poses a drag by hand would (up to
// whole turns of each joint), and its obstacle check walks the motion's
// steps from the arm as it is, each from where the last one ended.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arm/reach.h"
#include "control/drag_steps.h"
#include "tests/support/arm_fixture.h"

namespace {

Arm posed(const JointAngles& angles) {
    Arm arm = make_start_arm();
    for (int i = 0; i < 3; ++i) arm.links[i + 1].params.angle = angles[i];
    forward_kinematics(arm);
    return arm;
}

}  // namespace

TEST(DragPose, IsADragByHandsPoseWithEachJointKeptWithinHalfATurn) {
    const struct {
        JointAngles from;
        WorldPoint tip;
    } cases[] = {
        {{90, 0, 0}, {100, 200}},
        {{90, 0, 0}, {100, 0}},          // joint 2 weighs both ways round
        {{810, -720, 360}, {-120, 80}},  // wound whole turns round are kept
        {{30, 45, -60}, {0, 10}},
    };
    for (const auto& c : cases) {
        const Arm from = posed(c.from);
        const JointAngles pose = drag_pose(from, c.tip);
        CapturedSession s;
        s.session.arm = from;
        reach_to(s.session, c.tip.x, c.tip.y);
        for (int i = 0; i < 3; ++i) {
            const double by_hand = s.session.arm.links[i + 1].params.angle;
            EXPECT_LE(std::fabs(pose[i] - c.from[i]), 180) << i;
            const double turns = (by_hand - pose[i]) / 360;
            EXPECT_NEAR(turns, std::round(turns), 1e-9) << i << ": " << by_hand << " vs " << pose[i];
        }
    }
}

TEST(DragPose, ATipBeyondReachLeavesThePoseAsItWas) {
    const JointAngles from{400, -10, 20};
    EXPECT_EQ(drag_pose(posed(from), {0, 400}), from);
}

TEST(FirstBlockAlong, ChecksEveryStepFromTheArmOnAndStopsAtTheFirstRefusal) {
    const Arm start = posed({90, 0, 0});
    std::vector<std::pair<JointAngles, JointAngles>> checked;
    const MotionCheck free = [&](const JointAngles& from, const JointAngles& to) -> std::optional<int> {
        checked.emplace_back(from, to);
        return std::nullopt;
    };
    const Motion motion = Motion::along(start.tip(), {{0, 300}, {60, 280}}, 200);
    EXPECT_EQ(first_block_along(motion, start, free), std::nullopt);
    ASSERT_GT(checked.size(), 20u);
    EXPECT_EQ(checked.front().first, joint_angles(start));
    for (std::size_t i = 1; i < checked.size(); ++i) EXPECT_EQ(checked[i].first, checked[i - 1].second) << i;

    const std::size_t all = checked.size();
    checked.clear();
    const MotionCheck blocked_at_five = [&](const JointAngles& from, const JointAngles& to) -> std::optional<int> {
        checked.emplace_back(from, to);
        return checked.size() == 5 ? std::optional<int>(7) : std::nullopt;
    };
    EXPECT_EQ(first_block_along(motion, start, blocked_at_five), std::optional<int>(7));
    EXPECT_EQ(checked.size(), 5u);
    EXPECT_LT(checked.size(), all);
}
