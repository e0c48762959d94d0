// The seeded scenes and targets the joint-space benchmarks share: random
// rectangles of 10 to 60 px on the canvas (window x 31..919, y 31..517),
// none over the start pose's links or joint 1, and random targets within
// the arm's reach outside every obstacle. Drawn from one generator, a scene
// and then its targets, so that the same seed and counts give the same
// queries in every benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "jointplan/arm_body.h"
#include "jointplan/segment_box.h"

namespace bench_scenes {

inline const ArmBody kBody{};
inline const JointAngles kStart{90, 0, 0};

// The value at fraction p (0..1) of the sorted values, the nearest rank; 0 when empty.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1) + 0.5)];
}

inline std::vector<WorldBox> random_scene(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> x(31, 919);
    std::uniform_real_distribution<double> y(31, 517);
    std::uniform_real_distribution<double> size(10, 60);
    const ArmPoints start = arm_points(kBody, kStart);
    std::vector<WorldBox> obstacles;
    while (int(obstacles.size()) < count) {
        const double left = x(random);
        const double top = y(random);
        const double right = std::min(919.0, left + size(random));  // drawn before the bottom
        const double bottom = std::min(517.0, top + size(random));
        const WorldBox o = world_box_from_window(left, top, right, bottom);
        bool covers_arm = false;
        for (int k = 0; k < 3; ++k) covers_arm = covers_arm || segment_box_distance(start[k], start[k + 1], o) < 2;
        if (!covers_arm) obstacles.push_back(o);
    }
    return obstacles;
}

inline bool inside(const std::vector<WorldBox>& obstacles, WorldPoint p) {
    for (const WorldBox& b : obstacles) {
        if (b.low_x < p.x && p.x < b.high_x && b.low_y < p.y && p.y < b.high_y) return true;
    }
    return false;
}

// A reachable target on the canvas, outside every obstacle (world coordinates).
inline WorldPoint random_target(std::mt19937& random, const std::vector<WorldBox>& obstacles) {
    std::uniform_real_distribution<double> x(31 - 475, 919 - 475);
    std::uniform_real_distribution<double> y(470 - 517, 470 - 31);
    for (;;) {
        const WorldPoint t{x(random), y(random)};
        if (std::hypot(t.x, t.y) < 320 && !inside(obstacles, t)) return t;
    }
}

}  // namespace bench_scenes
