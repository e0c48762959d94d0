// The planner's answers over a scene's map: a found motion runs from the
// start pose to an exact pose on the target, clear of every obstacle
// (judged by the tests' own dense check) and no longer than its lattice
// motion; a narrow passage of 3 px clearance is found; targets out of reach
// or inside an obstacle are unreachable; traps are nopath at once; home
// leaves whole turns out.
#include <gtest/gtest.h>

#include <cmath>

#include "jointplan/goal_poses.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"
#include "tests/jointplan/independent_check.h"

namespace {

const ArmBody kBody;
const JointAngles kStartPose{90, 0, 0};

WorldBox world_box(double low_x, double low_y, double high_x, double high_y) { return {low_x, low_y, high_x, high_y}; }

double travel(const std::vector<JointAngles>& motion) {
    double length = 0;
    for (std::size_t i = 1; i < motion.size(); ++i)
        for (int j = 0; j < 3; ++j) length += std::fabs(motion[i][j] - motion[i - 1][j]);
    return length;
}

// Checks everything a found motion promises.
void expect_sound_motion(const PlannedMotion& motion, const JointAngles& start, WorldPoint target,
                         const std::vector<WorldBox>& obstacles) {
    ASSERT_EQ(motion.outcome, PlannedMotion::Outcome::found);
    ASSERT_GE(motion.waypoints.size(), 2u);
    EXPECT_EQ(motion.waypoints.front(), start);
    const WorldPoint tip = arm_points(kBody, motion.waypoints.back())[3];
    EXPECT_NEAR(tip.x, target.x, 1e-6);
    EXPECT_NEAR(tip.y, target.y, 1e-6);
    for (std::size_t i = 1; i < motion.waypoints.size(); ++i)
        ASSERT_FALSE(sampled_motion_hits(kBody, motion.waypoints[i - 1], motion.waypoints[i], obstacles))
            << "motion " << i;
    EXPECT_NEAR(motion.length_degrees, travel(motion.waypoints), 1e-6);
    EXPECT_LE(motion.length_degrees, motion.lattice_degrees + 1e-9);
    // Each joint ends within a turn of where the motion's own steps take it:
    // no whole turns added on the way.
    for (int j = 0; j < 3; ++j) EXPECT_LE(std::fabs(motion.waypoints.back()[j] - start[j]), 360 + 180);
}

TEST(JointPlanner, FreeSceneGoesStraightToTheNearestPose) {
    // The tip already on the target: nothing to do.
    const PlannedMotion stay = plan_in_the_open(kBody, kStartPose, {0, 325});
    expect_sound_motion(stay, kStartPose, {0, 325}, {});
    EXPECT_LT(stay.length_degrees, 1e-6);
    // Turning joint 1 alone by 30 degrees reaches this target; nothing
    // shorter does.
    const double a = 120 * 3.14159265 / 180;
    const WorldPoint target{325 * std::cos(a), 325 * std::sin(a)};
    const PlannedMotion turn = plan_in_the_open(kBody, kStartPose, target);
    expect_sound_motion(turn, kStartPose, target, {});
    EXPECT_NEAR(turn.length_degrees, 30, 0.01);
    // Over a map with an obstacle far away the search finds the same.
    const FreeSpaceMap map(kBody, {world_box(-300, -40, -280, -20)});
    const PlannedMotion mapped = plan_joint_motion(map, kStartPose, target);
    expect_sound_motion(mapped, kStartPose, target, map.obstacles());
    EXPECT_NEAR(mapped.length_degrees, 30, 0.01);
    EXPECT_TRUE(mapped.shortest);
}

TEST(JointPlanner, GoesAroundWhatBlocksTheStraightMotionWithoutWindingUp) {
    // A post right of the arm, between the start and a target low on the
    // right: the straight joint-space motion to the nearest pose hits it.
    const std::vector<WorldBox> obstacles{world_box(40, 60, 330, 80)};
    const WorldPoint target{150, 20};
    const PlannedMotion open = plan_in_the_open(kBody, kStartPose, target);
    EXPECT_FALSE(motion_is_free(kBody, obstacles, kStartPose, open.waypoints.back()));
    const FreeSpaceMap map(kBody, obstacles);
    const PlannedMotion motion = plan_joint_motion(map, kStartPose, target);
    expect_sound_motion(motion, kStartPose, target, obstacles);
    EXPECT_GT(motion.length_degrees, open.length_degrees + 10);
    // The same target from a start wound by whole turns: the same way, and
    // the joints stay in the start's turns.
    const JointAngles wound{90 + 720, -360, 360};
    const PlannedMotion again = plan_joint_motion(map, wound, target);
    expect_sound_motion(again, wound, target, obstacles);
    EXPECT_NEAR(again.length_degrees, motion.length_degrees, 1e-6);
    // And back: a sequence of gotos keeps every joint near its turn.
    JointAngles at = again.waypoints.back();
    for (const WorldPoint& t : {WorldPoint{-150, 150}, WorldPoint{150, 20}, WorldPoint{0, 200}, WorldPoint{150, 20}}) {
        const PlannedMotion next = plan_joint_motion(map, at, t);
        expect_sound_motion(next, at, t, obstacles);
        at = next.waypoints.back();
    }
    for (int j = 0; j < 3; ++j) EXPECT_LE(std::fabs(at[j] - wound[j]), 360) << "joint " << j + 1;
}

TEST(JointPlanner, FindsANarrowPassageOfThreePixels) {
    // Link 1 stands in a slot whose walls keep exactly 3 px from it on
    // either side: joint 1 can turn little more than a degree. The target
    // needs joints 2 and 3 folded down to the right, so the motion keeps
    // link 1 in the slot all the way; a start just off the lattice too.
    const std::vector<WorldBox> slot{world_box(-40, 30, -3, 140), world_box(3, 30, 40, 140)};
    const FreeSpaceMap map(kBody, slot);
    EXPECT_LT(map.complete_clearance(), 3.0);
    for (const JointAngles& start : {kStartPose, JointAngles{90.3, 0.1, -0.2}}) {
        const WorldPoint target{120, 90};
        const PlannedMotion motion = plan_joint_motion(map, start, target);
        SCOPED_TRACE(testing::Message() << "from joint 1 at " << start[0]);
        expect_sound_motion(motion, start, target, slot);
        for (const JointAngles& w : motion.waypoints) EXPECT_NEAR(w[0], 90, 1.3);
    }
}

TEST(JointPlanner, UnreachableTargets) {
    const FreeSpaceMap map(kBody, {world_box(100, 100, 140, 140)});
    const WorldPoint targets[] = {{325.5, 0}, {0, -400}, {120, 120}, {NAN, 0}, {0, INFINITY}};
    for (const WorldPoint& t : targets) {
        SCOPED_TRACE(testing::Message() << t.x << "," << t.y);
        const PlannedMotion motion = plan_joint_motion(map, kStartPose, t);
        EXPECT_EQ(motion.outcome, PlannedMotion::Outcome::unreachable);
        EXPECT_TRUE(motion.waypoints.empty());
    }
}

TEST(JointPlanner, TrapsAreNopathAtOnce) {
    // The target in a closed pen: every pose on it passes through a wall.
    const FreeSpaceMap pen(kBody,
                           {world_box(140, 40, 200, 50),
                            world_box(140, 90, 200, 100),
                            world_box(140, 40, 150, 100),
                            world_box(190, 40, 200, 100)});
    EXPECT_EQ(plan_joint_motion(pen, kStartPose, {170, 70}).outcome, PlannedMotion::Outcome::nopath);

    // Link 1 held between two posts: joint 1 cannot turn far, and without
    // it the tip cannot get below the elbow's reach. The map's components
    // tell at once, without a search.
    const FreeSpaceMap posts(kBody, {world_box(-10, 20, -2, 140), world_box(2, 20, 10, 140)});
    const PlannedMotion held = plan_joint_motion(posts, kStartPose, {0, -200});
    EXPECT_EQ(held.outcome, PlannedMotion::Outcome::nopath);
    EXPECT_EQ(held.nodes_settled, 0u);
    // But it can fold within the posts' reach.
    expect_sound_motion(plan_joint_motion(posts, kStartPose, {0, 200}), kStartPose, {0, 200}, posts.obstacles());

    // A start pose through an obstacle, or not finite, has no way out.
    const FreeSpaceMap through(kBody, {world_box(-5, 100, 5, 110)});
    EXPECT_EQ(plan_joint_motion(through, kStartPose, {100, 100}).outcome, PlannedMotion::Outcome::nopath);
    EXPECT_EQ(plan_joint_motion(through, {NAN, 0, 0}, {100, 100}).outcome, PlannedMotion::Outcome::nopath);
}

TEST(JointPlanner, HomeLeavesWholeTurnsOutAndGoesRound) {
    const std::vector<WorldBox> obstacles{world_box(40, 60, 330, 80)};
    const FreeSpaceMap map(kBody, obstacles);
    // Wound a turn: already home, nothing moves.
    const PlannedMotion stay = plan_motion_to_pose(map, {90, 0, -360}, {90, 0, 0});
    ASSERT_EQ(stay.outcome, PlannedMotion::Outcome::found);
    EXPECT_EQ(stay.waypoints, (std::vector<JointAngles>{{90, 0, -360}}));
    EXPECT_EQ(stay.length_degrees, 0);
    // From below the post, the straight way home goes through it.
    const PlannedMotion low = plan_joint_motion(map, kStartPose, {150, 20});
    const JointAngles below = low.waypoints.back();
    EXPECT_FALSE(motion_is_free(kBody, obstacles, below, nearest_turns({90, 0, 0}, below)));
    const PlannedMotion home = plan_motion_to_pose(map, below, {90, 0, 0});
    ASSERT_EQ(home.outcome, PlannedMotion::Outcome::found);
    EXPECT_EQ(home.waypoints.front(), below);
    EXPECT_EQ(home.waypoints.back(), nearest_turns({90, 0, 0}, home.waypoints.back()));
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(std::remainder(home.waypoints.back()[j] - JointAngles{90, 0, 0}[j], 360), 0, 1e-9);
    for (std::size_t i = 1; i < home.waypoints.size(); ++i)
        EXPECT_FALSE(sampled_motion_hits(kBody, home.waypoints[i - 1], home.waypoints[i], obstacles));
}

}  // namespace
