// Planning whole-arm motions on seeded random scenes of 5, 20 and 100
// rectangles on the canvas (window x 31..919, y 31..517, none over the start
// pose's links or joint 1) to random reachable targets: planning time
// (median, 90th percentile, largest), nodes settled, outcomes, and how often
// the straight joint-space motion to the pose nearest the start is blocked
// where the planned motion gets through.
//
// Usage: jointplan_bench [SCENES [TARGETS_PER_SCENE [NODE_LIMIT [ESTIMATE_WEIGHT]]]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/jointplan/bench_scenes.h"
#include "jointplan/goal_poses.h"
#include "jointplan/goal_set.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"
#include "jointplan/segment_box.h"

namespace {

using bench_scenes::kBody;
using bench_scenes::kStart;
using bench_scenes::percentile;
using bench_scenes::random_scene;
using bench_scenes::random_target;

// Whether the straight joint-space motion, each joint the short way, to
// the pose for the target nearest the start is blocked (or no pose is free).
bool straight_motion_blocked(const std::vector<WindowObstacle>& obstacles, WorldPoint target) {
    JointAngles nearest{};
    double least = INFINITY;
    for (const JointAngles& pose : tip_poses(kBody, target, 1.0)) {
        double travel = 0;
        for (int j = 0; j < 3; ++j) travel += circle_distance(kStart[j], pose[j]);
        if (travel < least) least = travel, nearest = pose;
    }
    return !(least < INFINITY) || !motion_is_free(kBody, obstacles, kStart, short_way_end(kStart, nearest));
}

}  // namespace

int main(int argc, char** argv) {
    const int scenes = argc > 1 ? std::atoi(argv[1]) : 10;
    const int targets = argc > 2 ? std::atoi(argv[2]) : 5;
    PlanSettings settings;
    settings.most_settled_nodes = argc > 3 ? std::size_t(std::atol(argv[3])) : 2000000;
    if (argc > 4) settings.estimate_weight = std::atof(argv[4]);
    std::printf("%d scenes x %d targets each, 1 degree lattice, estimate weight %.1f, node limit %zu\n",
                scenes,
                targets,
                settings.estimate_weight,
                settings.most_settled_nodes);
    std::printf("%9s %6s %6s %6s %7s %10s %10s %10s %12s %16s\n",
                "obstacles",
                "found",
                "nopath",
                "gaveup",
                "unreach",
                "median ms",
                "p90 ms",
                "max ms",
                "median nodes",
                "straight blocked");
    for (int count : {5, 20, 100}) {
        std::mt19937 random(1000 + count);
        std::vector<double> ms;
        std::vector<double> nodes;
        int outcomes[4] = {0, 0, 0, 0};
        int blocked = 0;
        int rescued = 0;
        for (int s = 0; s < scenes; ++s) {
            const std::vector<WindowObstacle> obstacles = random_scene(random, count);
            for (int t = 0; t < targets; ++t) {
                const WorldPoint target = random_target(random, obstacles);
                const auto begin = std::chrono::steady_clock::now();
                const PlannedMotion motion = plan_joint_motion(kBody, obstacles, kStart, target, settings);
                const auto end = std::chrono::steady_clock::now();
                ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
                nodes.push_back(double(motion.nodes_settled));
                ++outcomes[int(motion.outcome)];
                if (straight_motion_blocked(obstacles, target)) {
                    ++blocked;
                    if (motion.outcome == PlannedMotion::Outcome::found) ++rescued;
                }
            }
        }
        std::printf("%9d %6d %6d %6d %7d %10.2f %10.2f %10.2f %12.0f %7d, %d found\n",
                    count,
                    outcomes[0],
                    outcomes[2],
                    outcomes[3],
                    outcomes[1],
                    percentile(ms, 0.5),
                    percentile(ms, 0.9),
                    percentile(ms, 1.0),
                    percentile(nodes, 0.5),
                    blocked,
                    rescued);
        std::fflush(stdout);
    }
}
