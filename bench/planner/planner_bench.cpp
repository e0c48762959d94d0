// The planner's whole run on random scenarios: three obstacles (with the free
// segments), a start, and a goal (with the roadmap and the search), as the
// mouse clicks drive it; and the search alone on the same roadmaps.
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "clickplan/placement.h"
#include "clickplan/roadmap.h"
#include "clickplan/shortest_path.h"
#include "clickplan/workspace.h"
#include "platform/console.h"

namespace {

// Five accepted clicks: obstacles anywhere (partly outside, overlapping), then
// a start and a goal outside every obstacle.
std::vector<std::vector<std::pair<int, int>>> makeScenarios(int count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> centre(-40, 540);
    std::uniform_int_distribution<int> click(0, 499);
    SilentConsole silent;
    std::vector<std::vector<std::pair<int, int>>> scenarios;
    while (static_cast<int>(scenarios.size()) < count) {
        resetWorkspace();
        std::vector<std::pair<int, int>> clicks;
        while (clickCount < 5) {
            const bool obstacle = clickCount < 3;
            const std::pair<int, int> at = obstacle ? std::make_pair(centre(random), centre(random))
                                                    : std::make_pair(click(random), click(random));
            if (placeClick(at.first, at.second, silent)) clicks.push_back(at);
        }
        scenarios.push_back(clicks);
    }
    resetWorkspace();
    return scenarios;
}

const std::vector<std::vector<std::pair<int, int>>>& scenarios() {
    static const auto all = makeScenarios(256);
    return all;
}

void BM_FullPipeline(benchmark::State& state) {
    SilentConsole silent;
    size_t next = 0;
    size_t totalPoints = 0;
    for (auto _ : state) {
        resetWorkspace();
        for (const auto& [x, y] : scenarios()[next]) placeClick(x, y, silent);
        totalPoints += points.size();
        benchmark::DoNotOptimize(pathLines.data());
        next = (next + 1) % scenarios().size();
    }
    state.counters["points"] = benchmark::Counter(static_cast<double>(totalPoints) / state.iterations());
    resetWorkspace();
}
BENCHMARK(BM_FullPipeline);

void BM_SearchOnly(benchmark::State& state) {
    SilentConsole silent;
    // Roadmaps built once; each iteration searches one of them again.
    std::vector<std::vector<Square>> allSquares;
    std::vector<std::vector<Point>> allPoints;
    for (const auto& clicks : scenarios()) {
        resetWorkspace();
        for (const auto& [x, y] : clicks) placeClick(x, y, silent);
        allSquares.push_back(squares);
        allPoints.push_back(points);
    }
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetWorkspace();
        squares = allSquares[next];
        points = allPoints[next];
        clickCount = 4;
        state.ResumeTiming();
        findShortestPath(silent);
        benchmark::DoNotOptimize(pathLines.data());
        next = (next + 1) % allPoints.size();
    }
    resetWorkspace();
}
BENCHMARK(BM_SearchOnly);

}  // namespace
