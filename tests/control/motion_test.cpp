// The motion core: steps never move anything more than a pixel, come due no
// earlier than the speed allows, and end exactly where the command said.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "arm/arm.h"
#include "control/motion.h"

namespace {

// Every step of a motion, taking them as fast as they come due.
std::vector<MotionStep> all_steps(Motion& motion) {
    // At the full duration every step is due, but next_due still hands out one per call, so the
    // loop runs until it returns nothing.
    std::vector<MotionStep> steps;
    while (std::optional<MotionStep> step = motion.next_due(motion.duration_ms())) steps.push_back(*step);
    return steps;
}

double distance(WorldPoint a, WorldPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The three angles go to links 1 to 3; link 0 is left as it is. Without forward_kinematics the
// link ends would still be those of the start pose.
Arm posed(const JointAngles& angles) {
    Arm arm = make_start_arm();
    for (int i = 0; i < 3; ++i) arm.links[i + 1].params.angle = angles[i];
    forward_kinematics(arm);
    return arm;
}

TEST(TipMotion, StepsOfAtMostAPixelThroughEveryPointExactly) {
    const WorldPoint from{0.3, 300.7};
    // The repeated point makes a leg of no length, and the next leg is about 0.56 pixels, shorter
    // than one step.
    const std::vector<WorldPoint> points{{100, 250}, {100, 250}, {99.5, 250.25}, {-120.125, 10}};
    Motion motion = Motion::along(from, points, 200);
    const std::vector<MotionStep> steps = all_steps(motion);
    ASSERT_TRUE(motion.finished());

    WorldPoint at = from;
    std::size_t next_point = 0;
    for (const MotionStep& step : steps) {
        ASSERT_EQ(step.kind, MotionStep::Kind::tip);
        // The small allowance covers rounding in the coordinates and in hypot.
        EXPECT_LE(distance(at, step.tip), kLargestStepPixels + 1e-9);
        at = step.tip;
        // Each point is reached exactly, by a step of its own.
        if (next_point < points.size() && step.tip.x == points[next_point].x && step.tip.y == points[next_point].y)
            ++next_point;
    }
    // At most one point is counted per step, so the repeated point passes only if it gets a step
    // of its own.
    EXPECT_EQ(next_point, points.size());
    EXPECT_EQ(at.x, points.back().x);
    EXPECT_EQ(at.y, points.back().y);
}

TEST(TipMotion, StepsComeDueAtTheTipSpeedAndTheLastAtTheEnd) {
    const WorldPoint from{0, 100};
    Motion motion = Motion::along(from, {{0, 200}, {100, 200}}, 50);  // 200 px at 50 px/s
    EXPECT_DOUBLE_EQ(motion.duration_ms(), 4000);

    // By 1 s, 50 px are done and not a step more.
    std::vector<MotionStep> first;
    while (std::optional<MotionStep> step = motion.next_due(1000)) first.push_back(*step);
    ASSERT_EQ(first.size(), 50u);
    EXPECT_DOUBLE_EQ(first.back().tip.y, 150);
    EXPECT_FALSE(motion.finished());

    // At 3999 ms the tip has covered 199.95 of 200 pixels, so the last step must still be waiting.
    while (motion.next_due(3999)) {
    }
    EXPECT_FALSE(motion.finished());
    ASSERT_TRUE(motion.next_due(4000));
    EXPECT_TRUE(motion.finished());
    EXPECT_FALSE(motion.next_due(1e9));
}

TEST(TipMotion, AMoveToWhereTheTipIsTakesOneStep) {
    // A motion without length still hands over its end position once, so its caller sees a step as
    // with any other move.
    Motion motion = Motion::along({5, 5}, {{5, 5}}, 200);
    EXPECT_EQ(motion.duration_ms(), 0);
    EXPECT_EQ(all_steps(motion).size(), 1u);
    EXPECT_TRUE(motion.finished());
}

TEST(JointMotion, NoPointOfTheArmMovesMoreThanAPixelPerStepAndTheEndIsExact) {
    // The fixed seed makes every run use the same angles, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(-400, 400);
    const std::array<double, 3> radii = joint_radii(make_start_arm());
    // The radius decides how finely a turn is cut: one degree at radius 325 sweeps 325 × π / 180,
    // about 5.7 pixels, so it needs at least six steps.
    EXPECT_EQ(radii, (std::array<double, 3>{325, 175, 75}));
    for (int run = 0; run < 20; ++run) {
        const JointAngles from{angle(random), angle(random), angle(random)};
        // Multiples of 0.1 are mostly inexact in binary (0.1 * 3 isn't the double 0.3), so an end
        // angle built by adding up increments would miss the exact comparison below.
        const JointAngles to{angle(random), angle(random), 0.1 * run};
        Motion motion = Motion::through_joints(from, to, radii, 90);
        const std::vector<MotionStep> steps = all_steps(motion);
        ASSERT_TRUE(motion.finished());
        ASSERT_FALSE(steps.empty());
        // Bit for bit the angles asked for.
        EXPECT_EQ(steps.back().joints, to) << "run " << run;

        // Starting from the pose before the motion means the first step is measured too. All three
        // link ends are checked, since an inner joint can move while the tip hardly does.
        Arm before = posed(from);
        for (const MotionStep& step : steps) {
            const Arm after = posed(step.joints);
            for (int link = 1; link <= 3; ++link)
                ASSERT_LE(distance(before.links[link].end, after.links[link].end), kLargestStepPixels + 1e-9)
                    << "run " << run << " link " << link;
            before = after;
        }
    }
}

TEST(JointMotion, TheJointThatTurnsFurthestSetsTheTime) {
    const std::array<double, 3> radii{325, 175, 75};
    Motion motion = Motion::through_joints({90, 0, 0}, {0, 45, -180}, radii, 90);
    EXPECT_DOUBLE_EQ(motion.duration_ms(), 2000);  // 180 degrees at 90 per second
    // Counting the steps due at half time shows that they are spread over the motion and not all
    // held back to its end.
    std::size_t due_by_half = 0;
    while (motion.next_due(1000)) ++due_by_half;
    EXPECT_FALSE(motion.finished());
    while (motion.next_due(1999.9)) {
    }
    EXPECT_FALSE(motion.finished());
    EXPECT_TRUE(motion.next_due(2000));
    EXPECT_TRUE(motion.finished());
    EXPECT_GT(due_by_half, 0u);

    Motion still = Motion::through_joints({1, 2, 3}, {1, 2, 3}, radii, 90);
    const std::vector<MotionStep> steps = all_steps(still);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].joints, (JointAngles{1, 2, 3}));
}

// The first waypoint is the starting pose, so five waypoints make four legs. The joint that turns
// furthest sets each leg's time: 1, 1.5, 0 and 11 degrees at 10 per second take 100, 150, 0 and
// 1100 ms.
TEST(JointPath, EveryWaypointIsReachedExactlyAndEachLegTakesItsTime) {
    const std::array<double, 3> radii{325, 175, 75};
    const std::vector<JointAngles> waypoints{{90, 0, 0}, {91, 0, 0}, {91, 1.5, -1}, {91, 1.5, -1}, {80, 3, 2}};
    Motion motion = Motion::through_joint_path(waypoints, radii, 10);
    EXPECT_DOUBLE_EQ(motion.duration_ms(), 100 + 150 + 0 + 1100);
    std::vector<MotionStep> steps;
    while (std::optional<MotionStep> step = motion.next_due(250)) steps.push_back(*step);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().joints, waypoints[3]);  // the first three legs are done by 250 ms
    EXPECT_FALSE(motion.finished());
    while (std::optional<MotionStep> step = motion.next_due(motion.duration_ms())) steps.push_back(*step);
    ASSERT_TRUE(motion.finished());
    EXPECT_EQ(steps.back().joints, waypoints.back());
    // The starting pose counts as reached. Waypoints 2 and 3 are equal and each step counts one
    // waypoint at most, so the leg without movement must produce a step as well.
    std::size_t reached = 1;
    Arm before = posed(waypoints[0]);
    for (const MotionStep& step : steps) {
        if (reached < waypoints.size() && step.joints == waypoints[reached]) ++reached;
        const Arm after = posed(step.joints);
        ASSERT_LE(distance(before.tip(), after.tip()), kLargestStepPixels + 1e-9)
            << step.joints[0] << " " << step.joints[1] << " " << step.joints[2];
        before = after;
    }
    EXPECT_EQ(reached, waypoints.size());
}

// finished() takes no time of its own, so it turns true only through a next_due call at or after
// the end, even though that call returns no step.
TEST(Pause, EndsAfterItsTimeWithoutSteps) {
    Motion pause = Motion::pause(250);
    EXPECT_FALSE(pause.next_due(249));
    EXPECT_FALSE(pause.finished());
    EXPECT_FALSE(pause.next_due(250));
    EXPECT_TRUE(pause.finished());
}

}  // namespace
