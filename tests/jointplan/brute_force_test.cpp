// The planner against a brute-force search on coarse lattices: Dijkstra over
// every node of the same lattice, with the same goal poses and the same
// step check, run on seeded random scenes. Whenever brute force finds a
// motion the planner finds one as short, and the planner's every pose and
// step passes the tests' own dense check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <tuple>

#include "jointplan/goal_poses.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"
#include "tests/jointplan/independent_check.h"

namespace {

// The planner, the brute-force search and the dense check are all given this one body, so a
// difference between their answers cannot come from different link lengths.
const ArmBody kBody;

// Signed turn from `a` to `b` in degrees, folded into (-180, 180]. From 350 to 10, fmod gives -340
// and adding 360 makes it 20; a half turn comes out as +180.
double short_change(double a, double b) {
    double d = std::fmod(b - a, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The length of the shortest motion on the lattice of `n` steps a turn, or
// a negative number when there is none.
double brute_force_length(const std::vector<WindowObstacle>& obstacles, const JointAngles& start, WorldPoint target,
                          int n, double direction_step) {
    // Node indices count steps away from `start`, so node (0, 0, 0) is the start pose itself and
    // the lattice moves with it.
    const double step = 360.0 / n;
    std::vector<JointAngles> goals;
    // Blocked goal poses are dropped here. If none is left, the search still runs through all it
    // can reach and returns -1.
    for (const JointAngles& g : tip_poses(kBody, target, direction_step))
        if (pose_is_free(kBody, g, obstacles)) goals.push_back(g);
    using Node = std::tuple<int, int, int>;
    auto angles = [&](const Node& v) {
        return JointAngles{
            start[0] + std::get<0>(v) * step, start[1] + std::get<1>(v) * step, start[2] + std::get<2>(v) * step};
    };
    std::map<Node, double> best;
    using Entry = std::pair<double, Node>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    open.push({0, {0, 0, 0}});
    best[{0, 0, 0}] = 0;
    double answer = -1;
    std::map<Node, bool> done;
    while (!open.empty()) {
        const auto [cost, v] = open.top();
        open.pop();
        // A node is pushed again when a cheaper way to it turns up; the cheapest entry comes out
        // first and later ones are skipped here.
        if (done[v]) continue;
        done[v] = true;
        // Costs come off the queue in rising order and the last leg adds no negative travel, so
        // nothing from here on can beat `answer`.
        if (answer >= 0 && cost >= answer) break;
        const JointAngles at = angles(v);
        // Goal poses rarely fall on lattice nodes, so a node within one step of a goal on every
        // joint may finish with a direct move to it. Adding `d` to `at`, not copying `g`, keeps
        // the short way round: from 350 to a goal at 10 the move ends at 370.
        for (const JointAngles& g : goals) {
            JointAngles to = at;
            double travel = 0;
            bool near = true;
            for (int j = 0; j < 3; ++j) {
                const double d = short_change(at[j], g[j]);
                near = near && std::fabs(d) <= step + 1e-9;
                to[j] += d;
                travel += std::fabs(d);
            }
            if (near && motion_is_free(kBody, obstacles, at, to) && (answer < 0 || cost + travel < answer))
                answer = cost + travel;
        }
        // The digits of `m` in base 3, less one, are the three joint moves: m = 5 gives (-1, 0,
        // 1). m = 13 gives no move at all and is skipped.
        for (int m = 0; m < 27; ++m) {
            const int d[3] = {m / 9 - 1, m / 3 % 3 - 1, m % 3 - 1};
            if (m == 13) continue;
            // Adding `n` before the remainder keeps indices from going negative: with n = 24, one
            // step down from 0 is 23.
            const Node w{
                (std::get<0>(v) + d[0] + n) % n, (std::get<1>(v) + d[1] + n) % n, (std::get<2>(v) + d[2] + n) % n};
            const double next = cost + step * (std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]));
            if (done[w] || (best.count(w) && best[w] <= next)) continue;
            // The end is built from `at`, not from the wrapped node, so a step from index 0 to 23
            // is checked as 15 degrees back, not 345 forward.
            const JointAngles to{at[0] + d[0] * step, at[1] + d[1] * step, at[2] + d[2] * step};
            if (!motion_is_free(kBody, obstacles, at, to)) continue;
            best[w] = next;
            open.push({next, w});
        }
    }
    return answer;
}

TEST(BruteForce, PlannerFindsAMotionWheneverBruteForceDoesAndAsShort) {
    // The fixed seed repeats the scenes from run to run, but adding or reordering a draw changes
    // everything drawn after it.
    std::mt19937 random(2027);
    std::uniform_real_distribution<double> place(-300, 260);
    std::uniform_real_distribution<double> size(15, 90);
    std::uniform_real_distribution<double> angle(-180, 180);
    std::uniform_real_distribution<double> radius(60, 320);
    int found = 0;
    int nopath = 0;
    for (int scene = 0; scene < 24; ++scene) {
        const int n = scene % 2 ? 18 : 24;  // 20 and 15 degree steps
        std::vector<WindowObstacle> obstacles;
        JointAngles start;
        do {
            start = {angle(random), angle(random), angle(random)};
        } while (pose_hits(kBody, start, {}, 0));
        while (obstacles.size() < 7) {
            const double x = place(random);
            const double y = place(random);
            // The box is drawn in world coordinates and flipped to window ones, where y grows
            // downwards. With x = 100, y = 50, height 30 and width 40 it is {575, 390, 615, 420}.
            const WindowObstacle o{x + 475, 470 - y - size(random), x + 475 + size(random), 470 - y};
            // Boxes that come within 2 pixels of the start pose are drawn again, so the start is
            // free in every scene.
            if (!pose_hits(kBody, start, {o}, 2)) obstacles.push_back(o);
        }
        const double a = angle(random) * 3.14159265 / 180;
        const double r = radius(random);
        const WorldPoint target{r * std::cos(a), r * std::sin(a)};
        SCOPED_TRACE(testing::Message() << "scene " << scene);
        PlanSettings settings;
        settings.steps_per_turn = n;
        settings.goal_direction_step = 3;
        settings.estimate_weight = 1;  // the shortest, to compare lengths
        const PlannedMotion motion = plan_joint_motion(kBody, obstacles, start, target, settings);
        if (motion.outcome == PlannedMotion::Outcome::unreachable) {
            bool inside = false;
            for (const WindowObstacle& o : obstacles)
                inside = inside || (o.left - 475 < target.x && target.x < o.right - 475 && 470 - o.bottom < target.y &&
                                    target.y < 470 - o.top);
            // The drawn radius stays within the arm's reach, so this outcome is accepted only for
            // a target strictly inside an obstacle.
            EXPECT_TRUE(inside);
            continue;
        }
        const double brute = brute_force_length(obstacles, start, target, n, settings.goal_direction_step);
        if (brute < 0) {
            EXPECT_EQ(motion.outcome, PlannedMotion::Outcome::nopath);
            ++nopath;
            continue;
        }
        ASSERT_EQ(motion.outcome, PlannedMotion::Outcome::found);
        ++found;
        EXPECT_NEAR(motion.length_degrees, brute, 1e-4);
        EXPECT_EQ(motion.waypoints.front(), start);
        for (std::size_t i = 1; i < motion.waypoints.size(); ++i)
            ASSERT_FALSE(sampled_motion_hits(kBody, motion.waypoints[i - 1], motion.waypoints[i], obstacles))
                << "step " << i;
    }
    // The scenes hold both answers.
    EXPECT_GT(found, 8);
    EXPECT_GT(nopath, 0);
}

}  // namespace
