// What one move costs the painter: a one-degree joint turn with the brush down
// against trails of growing length (the duplicate test of the tip's dot is a
// hash lookup, so the time should not grow with the trail) and a reach to a
// point.
#include <benchmark/benchmark.h>

#include "platform/console.h"
#include "solo/painter.h"
#include "solo/reach_point.h"

namespace {

// A painter whose trail already holds `dots` distinct dots, none under the tip.
void fillTrail(Painter& painter, int dots) {
    for (int i = 0; i < dots; ++i) painter.paintDots.add({-1000 - i % 1000, -1000 - i / 1000});
}

void TurnWhilePainting(benchmark::State& state) {
    SilentConsole console;
    CountingDisplay display;
    Painter painter(console, display);
    fillTrail(painter, static_cast<int>(state.range(0)));
    painter.painting = true;
    double degrees = 1;
    for (auto _ : state) {
        // Back and forth: both tip pixels are in the trail after the first two.
        rotateJoint(painter, degrees, 2);
        degrees = -degrees;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(TurnWhilePainting)->RangeMultiplier(10)->Range(10, 100000)->Complexity(benchmark::o1);

void ReachToPoint(benchmark::State& state) {
    SilentConsole console;
    CountingDisplay display;
    Painter painter(console, display);
    const double targets[2][2] = {{100, 200}, {-150, 150}};
    int i = 0;
    for (auto _ : state) {
        reachPoint(painter, targets[i][0], targets[i][1]);
        i ^= 1;
    }
}
BENCHMARK(ReachToPoint);

}  // namespace
