/*
 * Checks where the joints and the tip end up after turns, and what a turn prints and refreshes.
 * The tests build fresh sessions, turn joints through them and read the arm back. Axis a of
 * rotate_joint drives links[a + 1], while links[0] stays fixed at angle 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "arm/matrix.h"

#include "tests/support/arm_fixture.h"

// Building a session already turns axis 0 by 0 degrees, which prints one line and refreshes once,
// so tests of later output call reset_outputs first.
TEST(ForwardKinematics, StartPosePointsStraightUp) {
    CapturedSession s;
    const Arm& arm = s.session.arm;
    EXPECT_EQ(s.console.text(), "rotate 0.000000 along 0 axis\n");
    EXPECT_EQ(s.display.refreshes, 1);
    EXPECT_EQ(arm.links[1].start.x, 0.0);
    EXPECT_EQ(arm.links[1].start.y, 0.0);
    // Not quite zero: the cosine at 90 degrees comes out near 1.79e-9, which gives 2.69e-7 over
    // 150 and 5.8e-7 over the full 325.
    EXPECT_NEAR(arm.links[1].end.x, 2.69e-7, 0.01e-7);
    EXPECT_EQ(arm.links[1].end.y, 150.0);
    EXPECT_NEAR(arm.tip().x, 5.8e-7, 0.1e-7);
    EXPECT_NEAR(arm.tip().y, 325.0, 1e-9);
}

TEST(ForwardKinematics, SharedJointsHoldIdenticalValues) {
    CapturedSession s;
    rotate_joint(s.session, 17.25, 0);
    rotate_joint(s.session, -123.5, 1);
    rotate_joint(s.session, 40, 2);
    const Arm& arm = s.session.arm;
    for (int k = 2; k <= 3; ++k) {
        EXPECT_EQ(arm.links[k].start.x, arm.links[k - 1].end.x);
        EXPECT_EQ(arm.links[k].start.y, arm.links[k - 1].end.y);
    }
    const double lengths[] = {0, 150, 100, 75};
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(std::hypot(arm.links[k].end.x - arm.links[k].start.x, arm.links[k].end.y - arm.links[k].start.y),
                    lengths[k],
                    1e-9);
}

TEST(RotateJoint, OneDegreeOnJointOnePrintsItsLineAndLeansLeft) {
    CapturedSession s;
    const double y_before = s.session.arm.tip().y;
    s.reset_outputs();
    rotate_joint(s.session, 1.0, 0);
    EXPECT_EQ(s.console.text(), "rotate 1.000000 along 0 axis\n");
    EXPECT_EQ(s.display.refreshes, 1);
    // links[1] starts at 90, so one degree makes 91 and puts the straight arm's tip at 325 * cos
    // 91 = -5.67 and 325 * sin 91 = 324.95.
    EXPECT_EQ(s.session.arm.links[1].params.angle, 91.0);
    EXPECT_NEAR(s.session.arm.tip().x, -5.67, 0.01);
    EXPECT_NEAR(y_before - s.session.arm.tip().y, 0.05, 0.01);
}

TEST(RotateJoint, EachAxisTurnsItsOwnJointOnly) {
    const struct {
        int axis;
        double delta;
        double angles[3];
    } cases[] = {
        {0, -1.0, {89, 0, 0}},
        {1, 1.0, {90, 1, 0}},
        {2, -1.0, {90, 0, -1}},
    };
    for (const auto& c : cases) {
        CapturedSession s;
        rotate_joint(s.session, c.delta, c.axis);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.session.arm.links[k + 1].params.angle, c.angles[k]) << c.axis;
        EXPECT_EQ(s.session.arm.links[0].params.angle, 0.0);
    }
}

TEST(RotateJoint, AnglesAreNeverWrapped) {
    CapturedSession s;
    const WorldPoint start_tip = s.session.arm.tip();
    for (int i = 0; i < 360; ++i) rotate_joint(s.session, 1.0, 0);
    EXPECT_EQ(s.session.arm.links[1].params.angle, 450.0);
    EXPECT_NEAR(s.session.arm.tip().x, start_tip.x, 1e-5);
    EXPECT_NEAR(s.session.arm.tip().y, start_tip.y, 1e-5);
}
