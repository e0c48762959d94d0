// The planner against a brute-force search on coarse lattices: Dijkstra
// over every node of the same lattice, where a step counts only when its
// middle pose keeps the widest margin the map ever asks for, and the
// start's way onto the lattice and the last motion to a goal only when the
// tests' own sampled check finds them clear by that margin.
// The map holds every such step free, so whenever brute force finds a
// motion the planner finds one, and its lattice motion is no longer; every
// motion the planner finds passes the dense check.
#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>

#include "arm/matrix.h"
#include "jointplan/goal_poses.h"
#include "jointplan/joint_planner.h"
#include "tests/jointplan/independent_check.h"

namespace {

// The planner, the brute-force search and the dense check are all given this one body, so a
// difference between their answers cannot come from different link lengths.
const ArmBody kBody;

double travel(const JointAngles& a, const JointAngles& b) {
    return std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + std::fabs(b[2] - a[2]);
}

JointAngles lifted(const JointAngles& goal, const JointAngles& near) {
    JointAngles g = goal;
    for (int j = 0; j < 3; ++j) g[j] += 360 * std::round((near[j] - g[j]) / 360);
    return g;
}

// Whether a pose of the straight motion, taken so that no point moves more
// than a pixel between them, comes within margin of an obstacle (then no
// pose of it comes within margin - 1).
bool coarse_motion_hits(const JointAngles& from, const JointAngles& to, const std::vector<WorldBox>& obstacles,
                        double margin) {
    const double sweep = degrees_to_radians(travel(from, to)) * 325;
    const int samples = 1 + int(std::ceil(sweep));
    for (int s = 0; s <= samples; ++s) {
        const double t = double(s) / samples;
        const JointAngles p{
            from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), from[2] + t * (to[2] - from[2])};
        if (pose_hits(kBody, p, obstacles, margin)) return true;
    }
    return false;
}

// The length of the shortest such motion, or a negative number when none.
double brute_force_length(const std::vector<WorldBox>& obstacles, const JointAngles& start, WorldPoint target, int n) {
    const double step = 360.0 / n;
    const double margin = 325 * degrees_to_radians(step / 2) + 1.1;
    const std::vector<JointAngles> goals = dense_tip_poses(kBody, target, step / 2);
    auto index = [n](int a, int b, int c) { return (std::size_t(a) * n + std::size_t(b)) * n + std::size_t(c); };
    auto pose = [step](int a, int b, int c) { return JointAngles{a * step, b * step, c * step}; };
    std::vector<double> best(std::size_t(n) * n * n, INFINITY);
    using Entry = std::pair<double, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int low[3] = {
        int(std::floor(start[0] / step)), int(std::floor(start[1] / step)), int(std::floor(start[2] / step))};
    for (int c = 0; c < 8; ++c) {
        JointAngles corner;
        int at[3];
        for (int j = 0; j < 3; ++j) {
            const int k = low[j] + ((c >> j) & 1);
            corner[j] = k * step;
            at[j] = ((k % n) + n) % n;
        }
        if (coarse_motion_hits(start, corner, obstacles, margin)) continue;
        const double cost = travel(start, corner);
        const std::size_t i = index(at[0], at[1], at[2]);
        if (cost < best[i]) open.push({best[i] = cost, i});
    }
    // The last motion from a node to any goal whose cell it is a corner of.
    auto finish = [&](int a, int b, int c) {
        double least = INFINITY;
        const JointAngles at = pose(a, b, c);
        for (const JointAngles& g : goals) {
            const JointAngles to = lifted(g, at);
            bool corner = true;
            for (int j = 0; j < 3; ++j) corner = corner && std::fabs(to[j] - at[j]) <= step;
            if (corner && !coarse_motion_hits(at, to, obstacles, margin)) least = std::min(least, travel(at, to));
        }
        return least;
    };
    double answer = INFINITY;
    std::vector<bool> done(best.size(), false);
    while (!open.empty()) {
        const auto [cost, i] = open.top();
        open.pop();
        if (done[i] || cost >= answer) continue;
        done[i] = true;
        const int a = int(i / (std::size_t(n) * n)), b = int(i / std::size_t(n) % std::size_t(n)),
                  c = int(i % std::size_t(n));
        answer = std::min(answer, cost + finish(a, b, c));
        for (int joint = 0; joint < 3; ++joint)
            for (int d : {1, -1}) {
                int to[3] = {a, b, c};
                to[joint] = (to[joint] + d + n) % n;
                JointAngles middle = pose(a, b, c);
                middle[joint] += d * step / 2;
                if (pose_hits(kBody, middle, obstacles, margin)) continue;
                const std::size_t k = index(to[0], to[1], to[2]);
                if (cost + step < best[k]) open.push({best[k] = cost + step, k});
            }
    }
    return answer < INFINITY ? answer : -1;
}

TEST(BruteForce, PlannerFindsAMotionWheneverBruteForceDoesAndNoLonger) {
    std::mt19937 random(2027);
    std::uniform_real_distribution<double> place(-300, 260);
    std::uniform_real_distribution<double> size(10, 50);
    std::uniform_real_distribution<double> angle(-180, 180);
    std::uniform_real_distribution<double> radius(60, 320);
    int found = 0;
    for (int scene = 0; scene < 12; ++scene) {
        const int n = scene % 2 ? 36 : 48;  // 10 and 7.5 degree steps
        std::vector<WorldBox> obstacles;
        JointAngles start;
        do {
            start = {angle(random), angle(random), angle(random)};
        } while (pose_hits(kBody, start, {}, 0));
        while (obstacles.size() < 4) {
            const double x = place(random);
            const double y = place(random);
            const double top = 470 - y - size(random);  // drawn before the right
            const double right = x + 475 + size(random);
            const WorldBox o = world_box_from_window(x + 475, top, right, 470 - y);
            if (!pose_hits(kBody, start, {o}, 2)) obstacles.push_back(o);
        }
        const double a = angle(random) * 3.14159265 / 180;
        const double r = radius(random);
        const WorldPoint target{r * std::cos(a), r * std::sin(a)};
        SCOPED_TRACE(testing::Message() << "scene " << scene);
        MapSettings settings;
        settings.steps_per_turn = n;
        const FreeSpaceMap map(kBody, obstacles, settings);
        const PlannedMotion motion = plan_joint_motion(map, start, target);
        if (motion.outcome == PlannedMotion::Outcome::found) {
            EXPECT_EQ(motion.waypoints.front(), start);
            for (std::size_t i = 1; i < motion.waypoints.size(); ++i)
                ASSERT_FALSE(sampled_motion_hits(kBody, motion.waypoints[i - 1], motion.waypoints[i], obstacles))
                    << "motion " << i;
        }
        if (motion.outcome == PlannedMotion::Outcome::unreachable) continue;
        const double brute = brute_force_length(obstacles, start, target, n);
        if (brute < 0) continue;
        ASSERT_EQ(motion.outcome, PlannedMotion::Outcome::found);
        EXPECT_TRUE(motion.shortest);
        EXPECT_LE(motion.lattice_degrees, brute + 1e-6);
        EXPECT_LE(motion.length_degrees, motion.lattice_degrees + 1e-9);
        ++found;
    }
    EXPECT_GT(found, 4);  // the scenes hold motions to compare
}

}  // namespace
