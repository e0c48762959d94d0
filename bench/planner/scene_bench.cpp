// Both scene planners on seeded random scenes of 10, 50, 100 and 1,000
// obstacles: the cell roadmap with its search, the exact shortest route, and
// the two together as one re-plan (what a drag does on every motion event).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sceneplan/cell_roadmap.h"
#include "sceneplan/exact_route.h"
#include "sceneplan/scene.h"
#include "sceneplan/scene_plan.h"

namespace {

// A 1000 x 1000 workspace whose obstacles, of random sides, cover about a
// quarter of it whatever their number (they may overlap and reach past the
// border); the start near the top-left corner and the goal near the
// bottom-right, outside every obstacle. 16 scenes per size, seeded.
std::vector<Scene> makeScenes(int obstacles) {
    std::mt19937 random(1000 + obstacles);
    const auto typical = static_cast<int32_t>(std::sqrt(250000.0 / obstacles));
    std::uniform_int_distribution<int32_t> corner(-typical / 2, 1000), side(typical / 2, typical * 3 / 2), near(0, 40);
    std::vector<Scene> scenes;
    while (scenes.size() < 16) {
        Scene scene;
        scene.width = scene.height = 1000;
        for (int k = 0; k < obstacles; ++k) {
            const int32_t l = corner(random), t = corner(random);
            scene.obstacles.push_back({l, t, l + side(random), t + side(random)});
        }
        scene.start = {near(random), near(random)};
        scene.goal = {1000 - near(random), 1000 - near(random)};
        if (insideAnyObstacle(scene, scene.start) || insideAnyObstacle(scene, scene.goal)) continue;
        scenes.push_back(scene);
    }
    return scenes;
}

const std::vector<Scene>& scenes(int obstacles) {
    static std::vector<std::pair<int, std::vector<Scene>>> made;
    for (const auto& [count, list] : made)
        if (count == obstacles) return list;
    made.emplace_back(obstacles, makeScenes(obstacles));
    return made.back().second;
}

template <typename Plan>
void run(benchmark::State& state, Plan plan) {
    const std::vector<Scene>& list = scenes(static_cast<int>(state.range(0)));
    std::size_t next = 0, found = 0, runs = 0;
    for (auto _ : state) {
        found += plan(list[next]) ? 1 : 0;
        ++runs;
        next = (next + 1) % list.size();
    }
    state.counters["routes_found"] = static_cast<double>(found) / static_cast<double>(runs);
    state.SetComplexityN(state.range(0));
}

void BM_CellRoadmap(benchmark::State& state) {
    run(state, [](const Scene& s) { return planCellRoute(s).route.found; });
}
void BM_ExactRoute(benchmark::State& state) {
    run(state, [](const Scene& s) { return planExactRoute(s).found; });
}
void BM_Replan(benchmark::State& state) {
    run(state, [](const Scene& s) { return planScene(s).exact.found; });
}

BENCHMARK(BM_CellRoadmap)->Arg(10)->Arg(50)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ExactRoute)->Arg(10)->Arg(50)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Replan)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
