#include "jointplan/goal_set.h"

#include <algorithm>
#include <cmath>

double circle_change(double a, double b) {
    double change = std::fmod(b - a, 360.0);
    if (change > 180) change -= 360;
    if (change <= -180) change += 360;
    return change;
}

double circle_distance(double a, double b) { return std::fabs(circle_change(a, b)); }

namespace {
double offset_above(double angle, double start) {
    double d = std::fmod(angle - start, 360.0);
    if (d < 0) d += 360;
    return d >= 360 ? 0 : d;
}
}  // namespace

GoalSet::GoalSet(const Lattice& lattice, const JointAngles& start, const std::vector<JointAngles>& goals)
    : lattice_(lattice), exact_(goals) {
    const int n = lattice.steps_per_turn();
    const double step = lattice.step_degrees();
    for (const JointAngles& g : goals)
        offsets_.push_back({offset_above(g[0], start[0]), offset_above(g[1], start[1]), offset_above(g[2], start[2])});
    for (uint32_t i = 0; i < offsets_.size(); ++i) by_joint1_.push_back(i);
    std::sort(by_joint1_.begin(), by_joint1_.end(), [this](uint32_t a, uint32_t b) {
        return offsets_[a][0] < offsets_[b][0];
    });
    // Each goal registers at every node within one step of it on all joints.
    for (uint32_t i = 0; i < offsets_.size(); ++i) {
        std::vector<int> around[3];
        for (int j = 0; j < 3; ++j) {
            const double u = offsets_[i][j] / step;
            for (int c = int(std::floor(u)) - 1; c <= int(std::floor(u)) + 1; ++c)
                if (std::fabs(u - c) <= 1 + 1e-9) around[j].push_back(((c % n) + n) % n);
        }
        for (int a : around[0])
            for (int b : around[1])
                for (int c : around[2]) near_[lattice.index(a, b, c)].push_back(i);
    }
}

namespace {
// circle_distance for two angles both within [0, 360).
double near_circle_distance(double a, double b) {
    const double d = std::fabs(a - b);
    return d > 180 ? 360 - d : d;
}
}  // namespace

double GoalSet::travel_estimate(NodeIndex node) const {
    if (offsets_.empty()) return 0;
    const double step = lattice_.step_degrees();
    double at[3];
    for (int j = 0; j < 3; ++j) at[j] = lattice_.coordinate(node, j) * step;
    double best = INFINITY;
    // Outwards from joint 1's angle in both directions; once joint 1 alone
    // is as far as the best, no goal further on can be nearer.
    const std::size_t count = by_joint1_.size();
    auto first = std::lower_bound(
        by_joint1_.begin(), by_joint1_.end(), at[0], [this](uint32_t g, double v) { return offsets_[g][0] < v; });
    const std::size_t origin = std::size_t(first - by_joint1_.begin()) % count;
    for (int direction : {1, -1}) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t pos = direction > 0 ? (origin + k) % count : (origin + count - 1 - k) % count;
            const JointAngles& g = offsets_[by_joint1_[pos]];
            const double d1 = near_circle_distance(at[0], g[0]);
            if (d1 >= best) break;
            best = std::min(best, d1 + near_circle_distance(at[1], g[1]) + near_circle_distance(at[2], g[2]));
        }
    }
    return best;
}

const std::vector<uint32_t>& GoalSet::goals_near(NodeIndex node) const {
    const auto found = near_.find(node);
    return found == near_.end() ? none_ : found->second;
}

JointAngles GoalSet::lifted(uint32_t goal, const JointAngles& at) const {
    JointAngles pose;
    for (int j = 0; j < 3; ++j) {
        const double raw = exact_[goal][j];
        pose[j] = raw + std::round((at[j] - raw) / kArmTurnDegrees) * kArmTurnDegrees;
    }
    return pose;
}
