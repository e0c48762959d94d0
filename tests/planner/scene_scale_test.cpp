// The planners on the seeded separated scenes of the scale benchmark: the
// taut roadmap route keeps clear of every obstacle and near the exact length,
// "no route" comes from the cells alone, and the exact lengths are those
// recorded before the exact search was changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/planner/separated_scenes.h"
#include "sceneplan/cell_columns.h"
#include "sceneplan/cell_connectivity.h"
#include "sceneplan/cell_roadmap.h"
#include "sceneplan/exact_route.h"
#include "sceneplan/scene_plan.h"
#include "tests/planner/scene_checks.h"

namespace {

using scene_checks::bruteForceLength;
using scene_checks::routeFault;
using separated_scenes::SceneShape;
using separated_scenes::separatedScene;

TEST(TautRoadmapRoute, IsFreeAndNearTheExactLengthOnSeparatedScenes) {
    std::vector<double> ratios;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const Scene scene = separatedScene({1000, 40, false, seed});
        const Route roadmap = planCellRoute(scene).route;
        const Route exact = planExactRoute(scene);
        ASSERT_TRUE(roadmap.found && exact.found) << "seed " << seed;
        EXPECT_EQ(routeFault(scene, roadmap), "") << "seed " << seed;
        EXPECT_GE(roadmap.length, exact.length - 1e-9) << "seed " << seed;
        ratios.push_back(roadmap.length / exact.length);
    }
    std::sort(ratios.begin(), ratios.end());
    // Through the cell centres these scenes gave 2.5 to 4.3; the corridor
    // chosen by distances through the cell centres, pulled taut, up to 2.26.
    EXPECT_LE(ratios[ratios.size() / 2], 1.5);
    EXPECT_LE(ratios.back(), 2);
}

TEST(TautRoadmapRoute, IsStraightWhereNothingIsInTheWay) {
    Scene scene;
    scene.width = 1000;
    scene.height = 400;
    scene.obstacles = {{100, 300, 200, 400}, {600, 0, 700, 50}};  // tall cells, nothing on the diagonal
    scene.start = {0, 0};
    scene.goal = {1000, 400};
    const Route roadmap = planCellRoute(scene).route;
    ASSERT_TRUE(roadmap.found);
    EXPECT_EQ(routeFault(scene, roadmap), "");
    EXPECT_NEAR(roadmap.length, std::hypot(1000, 400), 1e-9);
}

TEST(CellsJoin, TellsWhetherAnyRouteExists) {
    auto sceneOf = [](std::vector<Obstacle> obstacles, Position start, Position goal) {
        Scene scene;
        scene.width = scene.height = 100;
        scene.obstacles = std::move(obstacles);
        scene.start = start;
        scene.goal = goal;
        return scene;
    };
    const struct {
        const char* what;
        Scene scene;
        bool joined;
    } cases[] = {
        {"empty", sceneOf({}, {0, 0}, {100, 100}), true},
        {"a wall across", sceneOf({{40, -5, 60, 105}}, {10, 50}, {90, 50}), false},
        {"a wall to the border from inside", sceneOf({{40, 0, 60, 100}}, {10, 50}, {90, 50}), true},
        {"along the seam of two walls", sceneOf({{40, -5, 50, 105}, {50, -5, 60, 105}}, {50, 0}, {50, 100}), true},
        {"boxed in",
         sceneOf({{20, 20, 80, 30}, {20, 70, 80, 80}, {20, 25, 30, 75}, {70, 25, 80, 75}}, {5, 5}, {50, 50}),
         false},
        {"start on a side, goal on the far one", sceneOf({{20, 20, 80, 80}}, {20, 50}, {80, 50}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellsJoin(cutIntoColumns(c.scene), c.scene.start, c.scene.goal), c.joined) << c.what;
        EXPECT_EQ(planExactRoute(c.scene).found, c.joined) << c.what;
    }
    for (int obstacles : {40, 1000}) {
        const Scene walled = separatedScene({obstacles == 40 ? 1000 : 10000, obstacles, true, 3});
        EXPECT_FALSE(cellsJoin(cutIntoColumns(walled), walled.start, walled.goal)) << obstacles;
        EXPECT_FALSE(planExactRoute(walled).found) << obstacles;
        EXPECT_FALSE(planCellRoute(walled).route.found) << obstacles;
    }
}

// Lengths recorded by the exact search that tried every corner from every
// expanded one, on the benchmark's scenes.
TEST(ExactRoute, LengthsAsRecordedAndAsTheBruteForce) {
    const struct {
        SceneShape shape;
        double length;
    } recorded[] = {
        {{1000, 40, false, 1}, 1434.834023},
        {{1000, 40, false, 2}, 1418.051160},
        {{1000, 40, false, 3}, 1407.954384},
        {{1000, 40, false, 4}, 1408.000919},
        {{1000, 40, false, 5}, 1418.938847},
        {{10000, 1000, false, 1}, 14202.613149},
        {{10000, 3000, false, 1}, 14171.161346},
    };
    for (const auto& r : recorded) {
        const Scene scene = separatedScene(r.shape);
        const Route exact = planExactRoute(scene);
        ASSERT_TRUE(exact.found) << r.shape.obstacles << " seed " << r.shape.seed;
        EXPECT_NEAR(exact.length, r.length, 1e-6) << r.shape.obstacles << " seed " << r.shape.seed;
        EXPECT_EQ(routeFault(scene, exact), "");
        if (r.shape.obstacles <= 40) {
            EXPECT_NEAR(exact.length, bruteForceLength(scene), 1e-9) << "seed " << r.shape.seed;
        }
    }
}

// A known route's length only bounds the search: the result is the unbounded
// one, whether the length is that of the roadmap's route, the exact one
// itself, or (wrongly) shorter than any route.
TEST(ExactRoute, KnownLengthLeavesTheResultAsItIs) {
    for (const SceneShape shape : {SceneShape{1000, 40, false, 3},
                                   SceneShape{1000, 40, false, 8},
                                   SceneShape{1000, 40, false, 16},
                                   SceneShape{10000, 1000, false, 1}}) {
        const Scene scene = separatedScene(shape);
        const CellColumns columns = cutIntoColumns(scene);
        const Route unbounded = planExactRoute(scene);
        ASSERT_TRUE(unbounded.found);
        const double roadmapLength = planCellRoute(scene).route.length;
        for (const double known : {roadmapLength, unbounded.length, unbounded.length / 2, 0.0}) {
            const Route bounded = planExactRoute(scene, columns, known);
            ASSERT_TRUE(bounded.found) << "seed " << shape.seed << " known " << known;
            EXPECT_NEAR(bounded.length, unbounded.length, 1e-9) << "seed " << shape.seed << " known " << known;
            EXPECT_EQ(routeFault(scene, bounded), "") << "seed " << shape.seed << " known " << known;
        }
        EXPECT_NEAR(planScene(scene).exact.length, unbounded.length, 1e-9) << "seed " << shape.seed;
    }
}

}  // namespace
