// Cost of the arm's moves: a joint turn with forward kinematics, a reach, and
// recording a dot against trails of growing length.
#include <benchmark/benchmark.h>

#include <random>

#include "arm/reach.h"
#include "platform/console.h"

namespace {

struct Bench {
    SilentConsole console;
    CountingDisplay display;
    ArmSession session{console, display};
};

void BM_RotateJoint(benchmark::State& state) {
    Bench b;
    double delta = 1;
    for (auto _ : state) {
        rotate_joint(b.session, delta, 1);
        delta = -delta;
        benchmark::DoNotOptimize(b.session.arm.tip());
    }
}
BENCHMARK(BM_RotateJoint);

void BM_ReachTo(benchmark::State& state) {
    Bench b;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-220, 220);
    std::vector<WorldPoint> targets;
    for (int i = 0; i < 1024; ++i) targets.push_back({coord(rng), std::abs(coord(rng))});
    size_t i = 0;
    for (auto _ : state) {
        const WorldPoint t = targets[i++ % targets.size()];
        reach_to(b.session, t.x, t.y);
        benchmark::DoNotOptimize(b.session.arm.tip());
    }
}
BENCHMARK(BM_ReachTo);

// A move that finds its pixel already painted, against trails of growing
// length: the duplicate test is a hash lookup, so the time should stay flat.
void BM_RecordDotAgainstTrail(benchmark::State& state) {
    Bench b;
    const int dots = static_cast<int>(state.range(0));
    for (int i = 0; i < dots; ++i) b.session.paint_trail.add({i % 1000, i / 1000});
    b.session.paint_trail.add(dot_at(b.session.arm.tip().x, b.session.arm.tip().y));
    for (auto _ : state) {
        record_tip_dot(b.session, "added in drawing 0\n");
        benchmark::DoNotOptimize(b.session.paint_trail.size());
    }
}
BENCHMARK(BM_RecordDotAgainstTrail)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
