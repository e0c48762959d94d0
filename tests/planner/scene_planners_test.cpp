/*
 * Holds two route planners against independent answers: planExactRoute has to match the brute
 * force in length, and planCellRoute has to find a route exactly when the exact planner does,
 * longer perhaps but not shorter. The parts come first, namely the segment test, the ordering of
 * directions and the obstacle grid; then whole scenes, random, hand-picked and made from clicked
 * squares. Found routes also go through routeFault, which retraces them leg by leg. Each random
 * scene depends only on its seed, so the seed in a failure message is enough to build it again
 * with the same standard library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "clickplan/clicked_scene.h"
#include "sceneplan/cell_roadmap.h"
#include "sceneplan/exact_route.h"
#include "sceneplan/obstacle_grid.h"
#include "sceneplan/scene.h"
#include "sceneplan/sight_rings.h"
#include "tests/planner/scene_checks.h"

namespace {

using scene_checks::bruteForceLength;
using scene_checks::crossesInside;
using scene_checks::describe;
using scene_checks::randomScene;
using scene_checks::routeFault;

Scene sceneOf(int32_t width, int32_t height, std::vector<Obstacle> obstacles, Position start, Position goal) {
    Scene scene;
    scene.width = width;
    scene.height = height;
    scene.obstacles = std::move(obstacles);
    scene.start = start;
    scene.goal = goal;
    return scene;
}

TEST(SegmentEntersObstacle, AgreesWithTheIndependentTestOnATableOfContacts) {
    const Obstacle box{10, 10, 20, 20};
    // Touching is not entering. The segment from (0, 20) to (20, 0) lies on x + y = 20 and meets
    // the box only at (10, 10), while the one from (5, 25) to (25, 5) lies on x + y = 30 and
    // passes from (10, 20) to (20, 10) through the inside.
    const struct {
        Position a, b;
        bool enters;
        const char* what;
    } cases[] = {
        {{0, 15}, {30, 15}, true, "straight through"},
        {{0, 10}, {30, 10}, false, "along the top edge"},
        {{10, 0}, {10, 30}, false, "along the left edge"},
        {{0, 0}, {30, 30}, true, "diagonal through both corners"},
        {{0, 20}, {20, 0}, false, "diagonal grazing the top-left corner"},
        {{5, 25}, {25, 5}, true, "diagonal cutting the corner region"},
        {{15, 15}, {16, 16}, true, "wholly inside"},
        {{15, 15}, {15, 15}, true, "a point inside"},
        {{10, 15}, {10, 15}, false, "a point on an edge"},
        {{12, 20}, {18, 20}, false, "on the bottom edge, between the corners"},
        {{20, 15}, {30, 15}, false, "from the right edge outwards"},
        {{20, 15}, {19, 15}, true, "from the right edge inwards"},
        {{0, 0}, {10, 10}, false, "ending at a corner"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segmentEntersObstacle(box, c.a, c.b), c.enters) << c.what;
        // The reference is held to the same table, because the grid test and routeFault below rely
        // on its answers.
        EXPECT_EQ(crossesInside(box, c.a, c.b), c.enters) << c.what << " (independent test)";
        EXPECT_EQ(segmentEntersObstacle(box, c.b, c.a), c.enters) << c.what << ", reversed";
    }
}

// The sight rings compare directions by SightRings::directionOf instead of
// by angle: it must order every pair of directions as atan2 does, and put
// the quarter turns where the ranges of the exact search expect them.
TEST(SightRings, DirectionsOrderedAsTheirAngles) {
    // A quarter turn is one unit, and the comparison is exact. The values jump between -2 and 2 at
    // the negative x axis, the same place where atan2 jumps between -pi and pi; a jump anywhere
    // else would break the common order.
    const struct {
        double dx, dy, direction;
    } quarters[] = {{5, 0, 0}, {0, 5, 1}, {-5, 0, 2}, {0, -5, -1}, {3, 3, 0.5}, {-3, -3, -1.5}};
    for (const auto& q : quarters) EXPECT_EQ(SightRings::directionOf(q.dx, q.dy), q.direction) << q.dx << "," << q.dy;
    std::vector<std::pair<double, double>> ways;  // angle, direction
    for (int32_t dx = -7; dx <= 7; ++dx)
        for (int32_t dy = -7; dy <= 7; ++dy)
            if (dx != 0 || dy != 0) ways.push_back({std::atan2(dy, dx), SightRings::directionOf(dx, dy)});
    // These are 224 directions, 15 * 15 without the zero vector, compared in both orders. Some are
    // parallel, like (1, 2) and (3, 6): neither angle is less than the other, so their direction
    // values must be equal to the last bit.
    for (const auto& a : ways) {
        EXPECT_GT(a.second, -2);
        EXPECT_LE(a.second, 2);
        for (const auto& b : ways) EXPECT_EQ(a.first < b.first, a.second < b.second) << a.first << " " << b.first;
    }
}

TEST(ObstacleGrid, AnswersAsTheTestOfEveryObstacleDoes) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const Scene scene = randomScene(random, 300, 1000, 10);
        // The grid is built from what obstaclesInWorkspace returns, while the reference below asks
        // every obstacle of the scene, so an obstacle wrongly left out would show as a
        // disagreement.
        const ObstacleGrid grid(obstaclesInWorkspace(scene), scene.width, scene.height);
        std::uniform_int_distribution<int32_t> x(0, scene.width), y(0, scene.height);
        for (int k = 0; k < 2000; ++k) {
            Position a{x(random), y(random)}, b{x(random), y(random)};
            // Random pairs are seldom vertical or horizontal, yet only such segments can run along
            // an obstacle's side. When k is a multiple of 15 both changes apply, b equals a and
            // the segment is a single point.
            if (k % 3 == 0) b.x = a.x;  // vertical
            if (k % 5 == 0) b.y = a.y;  // horizontal
            bool clear = true;
            for (const Obstacle& o : scene.obstacles) clear = clear && !crossesInside(o, a, b);
            ASSERT_EQ(grid.segmentIsClear(a, b), clear)
                << "seed " << seed << " segment " << a.x << "," << a.y << " " << b.x << "," << b.y;
        }
    }
}

// Small random scenes: both routes are free, both find a route exactly when
// the brute force does, and the exact route is as short as the brute force's.
TEST(ScenePlanners, MatchTheBruteForceOnSmallRandomScenes) {
    int routes = 0, blocked = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        // Odd seeds allow up to 8 obstacles, even ones up to 16. The width goes from 40 to 80:
        // seed 7 gives 40 + 2 * 10 = 60 and a height of 45. On a lattice of 5 that is 12 steps
        // across, few enough for edges and corners to meet often.
        const Scene scene = randomScene(random, seed % 2 ? 8 : 16, 40 + static_cast<int32_t>(seed % 5) * 10, 5);
        const double best = bruteForceLength(scene);
        const Route exact = planExactRoute(scene);
        const Route roadmap = planCellRoute(scene).route;
        const std::string where = "seed " + std::to_string(seed) + "\n" + describe(scene);
        // Whether there is a route is settled before any length is compared, since the brute force
        // answers infinity for none.
        ASSERT_EQ(exact.found, best != std::numeric_limits<double>::infinity()) << where;
        ASSERT_EQ(roadmap.found, exact.found) << where;
        if (!exact.found) {
            ++blocked;
            continue;
        }
        ++routes;
        // Both lengths are sums of rounded square roots, possibly added in a different order, so
        // the tolerance grows with the length.
        EXPECT_NEAR(exact.length, best, 1e-9 * std::max(1.0, best)) << where;
        EXPECT_EQ(routeFault(scene, exact), "") << "exact route, " << where;
        EXPECT_EQ(routeFault(scene, roadmap), "") << "roadmap route, " << where;
        // A roadmap route may be a detour, so only a lower bound holds. A shorter one would mean
        // that it is not free or that the exact route is not the shortest.
        EXPECT_GE(roadmap.length, exact.length - 1e-9) << where;
    }
    // The scenes must exercise both outcomes.
    EXPECT_GT(routes, 200);
    // If a change to the generator left nearly every scene open, the checks in the loop would
    // still pass while blocked scenes went untried; this count catches that.
    EXPECT_GT(blocked, 5);
}

TEST(ScenePlanners, RoutesAreFreeInLargerRandomScenes) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        // With up to 150 obstacles the brute force could have 4 * 150 + 2 = 602 nodes, about 218
        // million steps in its triple loop. Here the planners are compared with each other and
        // checked by routeFault instead.
        const Scene scene = randomScene(random, 150, 1000, 4);
        const Route exact = planExactRoute(scene);
        const Route roadmap = planCellRoute(scene).route;
        ASSERT_EQ(roadmap.found, exact.found) << "seed " << seed;
        if (!exact.found) continue;
        EXPECT_EQ(routeFault(scene, exact), "") << "seed " << seed;
        EXPECT_EQ(routeFault(scene, roadmap), "") << "seed " << seed;
        EXPECT_GE(roadmap.length, exact.length - 1e-9) << "seed " << seed;
    }
}

TEST(ScenePlanners, HandPickedScenes) {
    // A wall from 0 to 100 leaves the border free as its own edge, whereas one from -5 to 105
    // covers it and blocks the way. For the partly shared side, (10, 90) to (50, 60) is 50, the
    // seam up to (50, 40) is 20 and the rest to (90, 10) is 50, together 120.
    const struct {
        const char* what;
        Scene scene;
        bool found;
        double exactLength;  // < 0: not checked
    } cases[] = {
        {"empty workspace: a straight line", sceneOf(100, 50, {}, {0, 0}, {100, 50}), true, std::hypot(100, 50)},
        {"start and goal in one place", sceneOf(100, 100, {{10, 10, 20, 20}}, {5, 5}, {5, 5}), true, 0},
        {"a wall across the workspace", sceneOf(100, 100, {{40, -5, 60, 105}}, {10, 50}, {90, 50}), false, -1},
        {"a wall reaching the border from inside",
         sceneOf(100, 100, {{40, 0, 60, 100}}, {10, 50}, {90, 50}),
         true,
         std::hypot(30, 50) + 20 + std::hypot(30, 50)},
        {"two obstacles edge to edge leave a seam to pass",
         sceneOf(100, 100, {{40, -5, 50, 105}, {50, -5, 60, 105}}, {50, 0}, {50, 100}),
         true,
         100},
        {"two obstacles meeting along part of a side: along the seam between them",
         sceneOf(100, 100, {{40, -5, 50, 60}, {50, 40, 60, 105}}, {10, 90}, {90, 10}),
         true,
         120},
        {"start in that seam, off every cell",
         sceneOf(100, 100, {{40, -5, 50, 60}, {50, 40, 60, 105}}, {50, 50}, {10, 90}),
         true,
         10 + 50},
        {"two obstacles touching at a corner: through the corner",
         sceneOf(100, 100, {{-5, -5, 50, 50}, {50, 50, 105, 105}}, {80, 20}, {20, 80}),
         true,
         std::hypot(60, 60)},
        {"goal boxed in by four overlapping bars",
         sceneOf(100, 100, {{20, 20, 80, 30}, {20, 70, 80, 80}, {20, 25, 30, 75}, {70, 25, 80, 75}}, {5, 5}, {50, 50}),
         false,
         -1},
        {"start on an obstacle's edge", sceneOf(100, 100, {{20, 20, 80, 80}}, {20, 50}, {80, 50}), true, -1},
    };
    for (const auto& c : cases) {
        const Route exact = planExactRoute(c.scene);
        const Route roadmap = planCellRoute(c.scene).route;
        EXPECT_EQ(exact.found, c.found) << c.what;
        EXPECT_EQ(roadmap.found, c.found) << c.what;
        if (!c.found) continue;
        // Even with start and goal in one place the route needs two waypoints, as routeFault
        // accepts no fewer.
        EXPECT_EQ(routeFault(c.scene, exact), "") << c.what;
        EXPECT_EQ(routeFault(c.scene, roadmap), "") << c.what;
        if (c.exactLength >= 0) {
            EXPECT_NEAR(exact.length, c.exactLength, 1e-9) << c.what;
        }
        // This also covers the found scene without a length in the table: from (20, 50) round the
        // box to (80, 50) is 30 + 60 + 30 = 120.
        EXPECT_NEAR(exact.length, bruteForceLength(c.scene), 1e-9) << c.what;
    }
}

// The worked example of the clicked planner, as a scene: the exact route is no
// longer than the clicked planner's route of 750.098150.
TEST(ScenePlanners, TheClickedExampleAsAScene) {
    const Scene scene = sceneFromSquares(
        {{150, 150, 50, 50, 250, 250, 200}, {350, 300, 275, 225, 425, 375, 150}, {200, 400, 150, 350, 250, 450, 100}},
        {30, 30},
        {470, 470});
    EXPECT_EQ(scene.width, 500);
    EXPECT_EQ(scene.obstacles[1], (Obstacle{275, 225, 425, 375}));
    // The whole roadmap is kept, not just its route, because its stretches are examined below.
    const CellRoadmap roadmap = planCellRoute(scene);
    const Route exact = planExactRoute(scene);
    ASSERT_TRUE(roadmap.route.found);
    ASSERT_TRUE(exact.found);
    EXPECT_EQ(routeFault(scene, roadmap.route), "");
    EXPECT_EQ(routeFault(scene, exact), "");
    EXPECT_LE(exact.length, 750.098150);
    EXPECT_NEAR(exact.length, bruteForceLength(scene), 1e-9);
    // Lines at 0, 50, 150, 250, 275, 425 and 500; each line's free stretches
    // lie outside every obstacle's inside.
    for (const FreeStretch& s : roadmap.stretches) {
        for (const Obstacle& o : scene.obstacles)
            EXPECT_FALSE(crossesInside(o, {s.x, s.top}, {s.x, s.bottom})) << s.x << " " << s.top << " " << s.bottom;
    }
    // Only neighbouring repeats are merged, so the comparison also shows that the stretches come
    // in order of x: one out of place would add its x again. Two obstacles have their right side
    // at 250, which still gives a single line.
    std::vector<int32_t> xs;
    for (const FreeStretch& s : roadmap.stretches)
        if (xs.empty() || xs.back() != s.x) xs.push_back(s.x);
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 50, 150, 250, 275, 425, 500}));
}

}  // namespace
