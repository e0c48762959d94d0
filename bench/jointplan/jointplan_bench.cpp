// Planning whole-arm motions on seeded random scenes of 5, 20 and 100
// rectangles on the canvas (window x 31..919, y 31..517, none over the start
// pose's links or joint 1) to random reachable targets: planning time
// (median, 90th percentile, largest), nodes settled, outcomes, and how often
// the straight joint-space motion to the pose nearest the start is blocked
// where the planned motion gets through; the free-space map's time and size
// per scene; each target planned from the start-up pose and again from
// where the previous motion of the scene ended. With JOINTPLAN_SLOW=MS the
// queries that took longer are listed.
//
// Usage: jointplan_bench [SCENES [TARGETS_PER_SCENE [STEPS_PER_TURN]]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/jointplan/bench_scenes.h"
#include "jointplan/goal_poses.h"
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
bool straight_motion_blocked(const std::vector<WorldBox>& obstacles, WorldPoint target) {
    JointAngles nearest{};
    double least = INFINITY;
    for (const JointAngles& pose : tip_poses(kBody, target, 1.0)) {
        double travel = 0;
        for (int j = 0; j < 3; ++j) travel += std::fabs(short_way_end(kStart, pose)[j] - kStart[j]);
        if (travel < least) least = travel, nearest = pose;
    }
    return !(least < INFINITY) || !motion_is_free(kBody, obstacles, kStart, short_way_end(kStart, nearest));
}

}  // namespace

int main(int argc, char** argv) {
    const int scenes = argc > 1 ? std::atoi(argv[1]) : 10;
    const int targets = argc > 2 ? std::atoi(argv[2]) : 5;
    MapSettings map_settings;
    if (argc > 3) map_settings.steps_per_turn = std::atoi(argv[3]);
    std::printf(
        "%d scenes x %d targets each, %d lattice steps a turn; each target planned from the start-up pose "
        "and from where the previous motion ended\n",
        scenes,
        targets,
        map_settings.steps_per_turn);
    std::printf("%9s %8s %8s %6s %6s %7s %10s %10s %10s %12s %10s %16s %13s\n",
                "obstacles",
                "map ms",
                "map MiB",
                "found",
                "nopath",
                "unreach",
                "median ms",
                "p90 ms",
                "max ms",
                "median nodes",
                "taut/lat",
                "straight blocked",
                "not shortest");
    for (int count : {5, 20, 100}) {
        std::mt19937 random(1000 + count);
        std::vector<double> ms;
        std::vector<double> map_ms;
        std::vector<double> nodes;
        std::vector<double> taut;
        double map_mib = 0;
        int outcomes[3] = {0, 0, 0};
        int not_shortest = 0;
        int blocked = 0;
        for (int s = 0; s < scenes; ++s) {
            const std::vector<WorldBox> obstacles = random_scene(random, count);
            const auto made = std::chrono::steady_clock::now();
            const FreeSpaceMap map(kBody, obstacles, map_settings);
            map_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count());
            map_mib = std::max(map_mib, double(map.bytes()) / (1 << 20));
            JointAngles chained = kStart;
            for (int t = 0; t < targets; ++t) {
                const WorldPoint target = random_target(random, obstacles);
                for (int from = 0; from < 2; ++from) {
                    const JointAngles start = from == 0 ? kStart : chained;
                    const auto begin = std::chrono::steady_clock::now();
                    const PlannedMotion motion = plan_joint_motion(map, start, target);
                    const auto end = std::chrono::steady_clock::now();
                    ms.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
                    if (std::getenv("JOINTPLAN_SLOW") && ms.back() > std::atof(std::getenv("JOINTPLAN_SLOW")))
                        std::printf(
                            "  slow: %d obstacles, scene %d, from %.3f %.3f %.3f to window %.2f %.2f: %.1f ms, "
                            "outcome %d, %.1f degrees, %zu nodes\n",
                            count,
                            s,
                            start[0],
                            start[1],
                            start[2],
                            to_window(target).x,
                            to_window(target).y,
                            ms.back(),
                            int(motion.outcome) + (motion.shortest ? 0 : 10),
                            motion.length_degrees,
                            motion.nodes_settled);
                    nodes.push_back(double(motion.nodes_settled));
                    ++outcomes[int(motion.outcome)];
                    if (motion.outcome == PlannedMotion::Outcome::found) {
                        if (!motion.shortest) ++not_shortest;
                        if (motion.lattice_degrees > 0) taut.push_back(motion.length_degrees / motion.lattice_degrees);
                        if (from == 1) {
                            chained = motion.waypoints.back();
                            break;
                        }
                    }
                }
                if (straight_motion_blocked(obstacles, target)) ++blocked;
            }
        }
        std::printf("%9d %8.0f %8.1f %6d %6d %7d %10.2f %10.2f %10.2f %12.0f %10.3f %16d %13d\n",
                    count,
                    percentile(map_ms, 1.0),
                    map_mib,
                    outcomes[0],
                    outcomes[2],
                    outcomes[1],
                    percentile(ms, 0.5),
                    percentile(ms, 0.9),
                    percentile(ms, 1.0),
                    percentile(nodes, 0.5),
                    percentile(taut, 0.5),
                    blocked,
                    not_shortest);
        std::fflush(stdout);
    }
}
