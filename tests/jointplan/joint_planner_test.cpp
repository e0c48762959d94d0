// The planner's answers: a found motion runs from the start pose in lattice
// steps to an exact pose on the target, clear of every obstacle (judged by
// the tests' own dense check); targets out of reach or inside an obstacle
// are unreachable; a target no motion can reach is nopath.
#include <gtest/gtest.h>

#include <cmath>

#include "jointplan/goal_poses.h"
#include "jointplan/goal_set.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"
#include "tests/jointplan/independent_check.h"

namespace {

const ArmBody kBody;
const JointAngles kStartPose{90, 0, 0};

// Window rectangle from world corners.
WindowObstacle world_box(double low_x, double low_y, double high_x, double high_y) {
    return {low_x + 475, 470 - high_y, high_x + 475, 470 - low_y};
}

// Checks everything a found motion promises.
void expect_sound_motion(const PlannedMotion& motion, const JointAngles& start, WorldPoint target,
                         const std::vector<WindowObstacle>& obstacles, double step) {
    ASSERT_EQ(motion.outcome, PlannedMotion::Outcome::found);
    ASSERT_GE(motion.waypoints.size(), 2u);
    EXPECT_EQ(motion.waypoints.front(), start);
    const WorldPoint tip = arm_points(kBody, motion.waypoints.back())[3];
    EXPECT_NEAR(tip.x, target.x, 1e-6);
    EXPECT_NEAR(tip.y, target.y, 1e-6);
    double length = 0;
    for (std::size_t i = 1; i < motion.waypoints.size(); ++i) {
        const JointAngles& a = motion.waypoints[i - 1];
        const JointAngles& b = motion.waypoints[i];
        for (int j = 0; j < 3; ++j) {
            EXPECT_LE(std::fabs(b[j] - a[j]), step + 1e-9);
            length += std::fabs(b[j] - a[j]);
        }
        ASSERT_FALSE(sampled_motion_hits(kBody, a, b, obstacles)) << "step " << i;
    }
    EXPECT_NEAR(motion.length_degrees, length, 1e-6);
}

TEST(JointPlanner, FreeSceneGoesStraightToTheNearestPose) {
    // The tip already on the target: nothing to do but the final step.
    const PlannedMotion stay = plan_joint_motion(kBody, {}, kStartPose, {0, 325});
    expect_sound_motion(stay, kStartPose, {0, 325}, {}, 1.0);
    EXPECT_LT(stay.length_degrees, 1e-6);

    // Turning joint 1 alone by 30 degrees reaches this target; nothing
    // shorter does, so the motion is (nearly) that long.
    const double a = 120 * 3.14159265 / 180;
    const WorldPoint target{325 * std::cos(a), 325 * std::sin(a)};
    const PlannedMotion turn = plan_joint_motion(kBody, {}, kStartPose, target);
    expect_sound_motion(turn, kStartPose, target, {}, 1.0);
    EXPECT_NEAR(turn.length_degrees, 30, 0.5);
}

TEST(JointPlanner, GoesAroundWhatBlocksTheStraightMotion) {
    // A post right of the arm, between the start and a target low on the
    // right: the straight joint-space motion to the nearest pose hits it.
    const std::vector<WindowObstacle> obstacles{world_box(40, 60, 330, 80)};
    const WorldPoint target{150, 20};
    JointAngles nearest{};
    double least = INFINITY;
    for (const JointAngles& pose : tip_poses(kBody, target, 0.5)) {
        double travel = 0;
        for (int j = 0; j < 3; ++j) travel += circle_distance(kStartPose[j], pose[j]);
        if (travel < least) least = travel, nearest = pose;
    }
    EXPECT_FALSE(motion_is_free(kBody, obstacles, kStartPose, short_way_end(kStartPose, nearest)));
    // The way round is long: on a 3 degree lattice the search stays small.
    PlanSettings settings;
    settings.steps_per_turn = 120;
    const PlannedMotion motion = plan_joint_motion(kBody, obstacles, kStartPose, target, settings);
    expect_sound_motion(motion, kStartPose, target, obstacles, 3.0);
    EXPECT_GT(motion.length_degrees, 180);
    // The same target from a start wound by whole turns: the same way.
    const JointAngles wound{90 + 720, -360, 360};
    const PlannedMotion again = plan_joint_motion(kBody, obstacles, wound, target, settings);
    expect_sound_motion(again, wound, target, obstacles, 3.0);
    EXPECT_NEAR(again.length_degrees, motion.length_degrees, 1e-6);
}

TEST(JointPlanner, UnreachableTargets) {
    const std::vector<WindowObstacle> obstacles{world_box(100, 100, 140, 140)};
    const WorldPoint targets[] = {{325.5, 0}, {0, -400}, {120, 120}, {NAN, 0}, {0, INFINITY}};
    for (const WorldPoint& t : targets) {
        SCOPED_TRACE(testing::Message() << t.x << "," << t.y);
        const PlannedMotion motion = plan_joint_motion(kBody, obstacles, kStartPose, t);
        EXPECT_EQ(motion.outcome, PlannedMotion::Outcome::unreachable);
        EXPECT_TRUE(motion.waypoints.empty());
    }
    // On the obstacle's edge is not inside, but the tip touching it leaves
    // no pose the conservative checks can reach: nopath, at once.
    EXPECT_EQ(plan_joint_motion(kBody, obstacles, kStartPose, {100, 120}).outcome, PlannedMotion::Outcome::nopath);
}

TEST(JointPlanner, NoPathWhenEveryWayIsBlocked) {
    // The target in a closed pen: every pose on it passes through a wall.
    const std::vector<WindowObstacle> pen{world_box(140, 40, 200, 50),
                                          world_box(140, 90, 200, 100),
                                          world_box(140, 40, 150, 100),
                                          world_box(190, 40, 200, 100)};
    EXPECT_EQ(plan_joint_motion(kBody, pen, kStartPose, {170, 70}).outcome, PlannedMotion::Outcome::nopath);

    // Link 1 held between two posts: joint 1 cannot turn a step, and
    // without it the tip cannot get below the elbow's reach.
    const std::vector<WindowObstacle> posts{world_box(-10, 20, -0.5, 140), world_box(0.5, 20, 10, 140)};
    const PlannedMotion held = plan_joint_motion(kBody, posts, kStartPose, {0, -200});
    EXPECT_EQ(held.outcome, PlannedMotion::Outcome::nopath);
    EXPECT_GT(held.nodes_settled, 1000u);  // it searched before saying so

    // A start pose through an obstacle, or not finite, has no way out.
    EXPECT_EQ(plan_joint_motion(kBody, {world_box(-5, 100, 5, 110)}, kStartPose, {100, 100}).outcome,
              PlannedMotion::Outcome::nopath);
    EXPECT_EQ(plan_joint_motion(kBody, {}, {NAN, 0, 0}, {100, 100}).outcome, PlannedMotion::Outcome::nopath);
}

}  // namespace
