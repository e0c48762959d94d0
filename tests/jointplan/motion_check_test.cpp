// Whole-motion checks: a motion that goes through an obstacle is never
// passed, one that keeps clear by a pixel or more is always passed, an arm
// a fraction of a pixel from a box moves along it and away from it, the
// blocking obstacle reported is the lowest-numbered, and a hand step turns
// each joint the short way.
#include <gtest/gtest.h>

#include <random>

#include "jointplan/motion_check.h"
#include "tests/jointplan/independent_check.h"

namespace {

const ArmBody kBody;

// Window pixels: joint 1 stands at (475, 470).
std::vector<WorldBox> random_obstacles(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> x(475 - 330, 475 + 330);
    std::uniform_real_distribution<double> y(470 - 330, 470 + 330);
    std::uniform_real_distribution<double> size(4, 80);
    std::vector<WorldBox> obstacles;
    for (int i = 0; i < count; ++i) {
        const double left = x(random);
        const double top = y(random);
        const double right = left + size(random);  // drawn before the bottom
        obstacles.push_back(world_box_from_window(left, top, right, top + size(random)));
    }
    return obstacles;
}

// Random short and long motions among random obstacles, judged by dense
// sampling: through an obstacle means refused, clear of every obstacle
// grown by 1.1 px means passed (the samples lie 0.05 px apart).
TEST(MotionCheck, RefusesEveryMotionThroughAndPassesEveryClearOne) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> angle(-400, 400);
    std::uniform_real_distribution<double> turn(-12, 12);
    int through = 0;
    int clear = 0;
    for (int scene = 0; scene < 40; ++scene) {
        const std::vector<WorldBox> obstacles = random_obstacles(random, 6);
        const MotionChecker checker(kBody, obstacles);
        for (int m = 0; m < 30; ++m) {
            const JointAngles from{angle(random), angle(random), angle(random)};
            JointAngles to = from;
            const double scale = m % 4 == 0 ? 4 : 1;  // now and then a long motion
            for (double& a : to) a += turn(random) * scale;
            const bool passed = checker.is_free(from, to);
            if (sampled_motion_hits(kBody, from, to, obstacles)) {
                ++through;
                ASSERT_FALSE(passed) << "scene " << scene << " motion " << m;
                ASSERT_TRUE(checker.first_blocking(from, to).has_value());
            } else if (!sampled_motion_hits(kBody, from, to, obstacles, 1.1)) {
                ++clear;
                ASSERT_TRUE(passed) << "scene " << scene << " motion " << m;
                ASSERT_FALSE(checker.first_blocking(from, to).has_value());
            }
        }
    }
    // Both kinds were met often enough to mean something.
    EXPECT_GT(through, 100);
    EXPECT_GT(clear, 100);
}

TEST(MotionCheck, LinksLyingAlongEdgesAndStandingStillAreFree) {
    // All joints at 0: the arm lies exactly along the world x axis, window
    // y = 470. Link 1 runs along the bottom edge of a box above it, link 2
    // along the top edge of a box below it.
    const std::vector<WorldBox> obstacles{world_box_from_window(495, 450, 615, 470),
                                          world_box_from_window(635, 470, 715, 490)};
    const JointAngles flat{0, 0, 0};
    EXPECT_TRUE(pose_is_free(kBody, flat, obstacles));
    EXPECT_TRUE(motion_is_free(kBody, obstacles, flat, flat));
    // Link 3 alone turns up, 10 px beyond the lower box: links 1 and 2
    // stand still along the edges, judged exactly.
    EXPECT_TRUE(motion_is_free(kBody, obstacles, flat, {0, 0, 60}));
    // Joint 1 turning up moves link 1 into the upper box.
    EXPECT_FALSE(motion_is_free(kBody, obstacles, flat, {1, 0, 0}));
    EXPECT_FALSE(pose_is_free(kBody, {1, 0, 0}, obstacles));
    EXPECT_EQ(first_blocking_obstacle(kBody, obstacles, flat, {1, 0, 0}), std::optional<std::size_t>(0));
    EXPECT_EQ(first_blocking_obstacle(kBody, obstacles, flat, {0, -1, 0}), std::optional<std::size_t>(1));
}

TEST(MotionCheck, ArmRestingAgainstABoxSlidesAndTurnsAway) {
    // All joints at 0: link 2 lies along x 150..250, a fifth of a pixel
    // above the top edge of a box under x 160..240.
    const std::vector<WorldBox> box{world_box_from_window(475 + 160, 470 + 0.2, 475 + 240, 490)};
    const JointAngles flat{0, 0, 0};
    struct Case {
        JointAngles to;
        bool free;
        const char* what;
    };
    const Case cases[] = {
        {{0, 0, 60}, true, "link 3 turns, link 2 rests"},
        {{0.5, 0, 0}, true, "turns away"},
        {{0.02, -0.02, 0}, true, "link 2 kept level, shifted along the edge"},
        {{-0.01, 0, 0}, true, "closer, still 0.15 px off"},
        {{-0.1, 0, 0}, false, "into the box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(motion_is_free(kBody, box, flat, c.to), c.free);
        EXPECT_EQ(sampled_motion_hits(kBody, flat, c.to, box), !c.free);
    }
}

TEST(MotionCheck, ReportsTheLowestNumberedBlockingObstacle) {
    // Joint 1 sweeping from pointing right (0) to up (90) passes both boxes
    // of the quarter; the first in the list is the far one.
    const std::vector<WorldBox> obstacles{
        world_box_from_window(475 + 10, 470 - 340, 475 + 20, 470 - 330),    // 0: beyond the tip's circle, never met
        world_box_from_window(475 + 100, 470 - 110, 475 + 110, 470 - 100),  // 1: met by link 1 and 2
        world_box_from_window(475 + 20, 470 - 30, 475 + 30, 470 - 20),      // 2: met by link 1
    };
    EXPECT_EQ(first_blocking_obstacle(kBody, obstacles, {0, 0, 0}, {90, 0, 0}), std::optional<std::size_t>(1));
    EXPECT_EQ(first_blocking_obstacle(kBody, {obstacles[0], obstacles[2]}, {0, 0, 0}, {90, 0, 0}),
              std::optional<std::size_t>(1));
    EXPECT_EQ(first_blocking_obstacle(kBody, {obstacles[0]}, {0, 0, 0}, {90, 0, 0}), std::nullopt);
}

TEST(MotionCheck, HandStepTurnsEachJointTheShortWay) {
    struct Case {
        JointAngles from;
        JointAngles to;
        JointAngles end;
    };
    const Case cases[] = {
        {{0, 0, 0}, {350, 10, -190}, {-10, 10, 170}},
        {{720, -90, 45}, {0, 270, 45}, {720, -90, 45}},  // whole turns: no motion
        {{0, 0, 0}, {180, -180, 540}, {180, 180, 180}},  // half a turn goes the positive way
        {{10.5, 0, 0}, {-169.5, 190.25, 0}, {190.5, -169.75, 0}},
    };
    for (const Case& c : cases) {
        const JointAngles end = short_way_end(c.from, c.to);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(end[j], c.end[j], 1e-9) << j;
    }
    const JointAngles bad = short_way_end({1, 2, 3}, {NAN, 0, 0});
    EXPECT_EQ(bad, (JointAngles{1, 2, 3}));
    EXPECT_FALSE(motion_is_free(kBody, {}, {0, 0, 0}, {INFINITY, 0, 0}));
}

}  // namespace
