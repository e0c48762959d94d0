/*
 * Prepares goal poses for a search over lattice nodes. The constructor reduces each goal to
 * offsets above the start pose, groups them into runs with joint ranges, and registers each goal
 * at the nodes around it. After that the queries only read: travel_estimate skips runs by their
 * ranges, goals_near looks up the registrations, and lifted goes back to the exact angles. A
 * goal's index means the same pose in all of them.
 */
#include "jointplan/goal_set.h"

#include <algorithm>
#include <cmath>

double circle_change(double a, double b) {
    // fmod keeps the sign of b - a, so either correction may be needed: from 350 to 10 it gives
    // -340, which becomes 20.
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
    // A tiny negative d plus 360 can round to 360 itself, which must count as 0 to stay below a
    // full turn.
    return d >= 360 ? 0 : d;
}
}  // namespace

// The lattice is held by reference and must outlive this object.
GoalSet::GoalSet(const Lattice& lattice, const JointAngles& start, const std::vector<JointAngles>& goals)
    : lattice_(lattice), exact_(goals) {
    const int n = lattice.steps_per_turn();
    const double step = lattice.step_degrees();
    for (const JointAngles& g : goals)
        offsets_.push_back({offset_above(g[0], start[0]), offset_above(g[1], start[1]), offset_above(g[2], start[2])});
    constexpr uint32_t kRunLength = 8;
    for (uint32_t first = 0; first < offsets_.size(); first += kRunLength) {
        Run run{
            first, std::min<uint32_t>(first + kRunLength, uint32_t(offsets_.size())), offsets_[first], offsets_[first]};
        for (uint32_t i = run.first; i < run.end; ++i)
            for (int j = 0; j < 3; ++j) {
                run.low[j] = std::min(run.low[j], offsets_[i][j]);
                run.high[j] = std::max(run.high[j], offsets_[i][j]);
            }
        runs_.push_back(run);
    }
    // Each goal registers at every node within one step of it on all joints.
    for (uint32_t i = 0; i < offsets_.size(); ++i) {
        std::vector<int> around[3];
        for (int j = 0; j < 3; ++j) {
            const double u = offsets_[i][j] / step;
            // An offset of 4.3 steps registers at 4 and 5, one of exactly 4 at 3, 4 and 5. The
            // double modulo wraps -1 to n - 1 and n to 0, as the joints are circular.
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
    // With no goals the estimate is 0 rather than infinity.
    if (offsets_.empty()) return 0;
    const double step = lattice_.step_degrees();
    double at[3];
    for (int j = 0; j < 3; ++j) at[j] = lattice_.coordinate(node, j) * step;
    double best = INFINITY;
    for (const Run& run : runs_) {
        // The short way from an angle outside [low, high] to any angle
        // inside passes low or high first.
        double least = 0;
        // Both ends are tried because the short way may cross 0: from 10 to a range of 340 to 350
        // it is 20, by way of the high end.
        for (int j = 0; j < 3; ++j)
            if (at[j] < run.low[j] || at[j] > run.high[j])
                least += std::min(near_circle_distance(at[j], run.low[j]), near_circle_distance(at[j], run.high[j]));
        // least is a lower bound for the whole run, so no goal in it can improve on best.
        if (least >= best) continue;
        for (uint32_t i = run.first; i < run.end; ++i) {
            const JointAngles& g = offsets_[i];
            best = std::min(best,
                            near_circle_distance(at[0], g[0]) + near_circle_distance(at[1], g[1]) +
                                near_circle_distance(at[2], g[2]));
        }
    }
    return best;
}

// The reference points into this object, to the shared empty none_ when no goal is near, and must
// not be kept beyond its life.
const std::vector<uint32_t>& GoalSet::goals_near(NodeIndex node) const {
    const auto found = near_.find(node);
    return found == near_.end() ? none_ : found->second;
}

JointAngles GoalSet::lifted(uint32_t goal, const JointAngles& at) const {
    JointAngles pose;
    for (int j = 0; j < 3; ++j) {
        const double raw = exact_[goal][j];
        // Near 725, a raw angle of 10 is lifted two turns, to about 730. Using the arm's own turn
        // instead of 360 keeps the tip in place.
        pose[j] = raw + std::round((at[j] - raw) / kArmTurnDegrees) * kArmTurnDegrees;
    }
    return pose;
}
