// Goal poses: every one puts the tip on the target as the arm computes it,
// both elbow ways appear, and targets at the very edge of reach still get
// poses.
#include <gtest/gtest.h>

#include <cmath>

#include "jointplan/goal_poses.h"

namespace {

const ArmBody kBody;

TEST(GoalPoses, EveryPosePutsTheTipOnTheTarget) {
    const WorldPoint targets[] = {{200, 100}, {0, 0}, {-50, -20}, {0, 325}, {229.8, -229.8}, {10, 40}, {-300, 1}};
    for (const WorldPoint& t : targets) {
        SCOPED_TRACE(testing::Message() << t.x << "," << t.y);
        const std::vector<JointAngles> poses = tip_poses(kBody, t, 1.0);
        ASSERT_FALSE(poses.empty());
        int elbow_positive = 0;
        for (const JointAngles& pose : poses) {
            const WorldPoint tip = arm_points(kBody, pose)[3];
            ASSERT_NEAR(tip.x, t.x, 1e-6);
            ASSERT_NEAR(tip.y, t.y, 1e-6);
            if (pose[1] > 0 && pose[1] < 180) ++elbow_positive;
        }
        if (std::hypot(t.x, t.y) < 320) {
            EXPECT_GT(elbow_positive, 0);
            EXPECT_LT(elbow_positive, int(poses.size()));
        }
    }
}

TEST(GoalPoses, OutOfReachOrNotFiniteGivesNone) {
    EXPECT_TRUE(tip_poses(kBody, {325.001, 0}, 1.0).empty());
    EXPECT_TRUE(tip_poses(kBody, {NAN, 0}, 1.0).empty());
    EXPECT_TRUE(tip_poses(kBody, {0, INFINITY}, 1.0).empty());
    EXPECT_TRUE(tip_poses(kBody, {10, 10}, 0).empty());
    // An arm with a long first link cannot fold back to its joint.
    const ArmBody long_first{{300, 50, 50}};
    EXPECT_TRUE(tip_poses(long_first, {100, 0}, 1.0).empty());
    EXPECT_FALSE(tip_poses(long_first, {250, 0}, 1.0).empty());
}

}  // namespace
