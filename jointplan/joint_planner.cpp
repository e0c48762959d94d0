#include "jointplan/joint_planner.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "jointplan/goal_poses.h"
#include "jointplan/goal_set.h"
#include "jointplan/lattice.h"
#include "jointplan/motion_check.h"
#include "jointplan/segment_box.h"

namespace {

struct OpenEntry {
    double estimate;  // degrees travelled plus the estimate of what is left
    uint32_t steps;   // lattice cost so far, in steps
    NodeIndex node;
    int move;           // the move that reached the node
    int64_t goal = -1;  // >= 0: the final step to this goal from the node
};

struct LaterFirst {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const {
        if (a.estimate != b.estimate) return a.estimate > b.estimate;
        return a.steps < b.steps;  // ties: the deeper first
    }
};

bool target_inside_obstacle(WorldPoint target, const std::vector<WindowObstacle>& obstacles) {
    for (const WorldBox& box : to_world(obstacles))
        if (box.low_x < target.x && target.x < box.high_x && box.low_y < target.y && target.y < box.high_y) return true;
    return false;
}

// The obstacles a link of the node's pose could meet on any step to a
// neighbour or a final step (within the farthest the link can move on one),
// and how far each link keeps from the nearest of them.
struct Surroundings {
    std::vector<std::size_t> near;
    std::array<double, 3> clearance{INFINITY, INFINITY, INFINITY};
};

Surroundings surroundings(const MotionChecker& checker, const JointAngles& at, const std::array<double, 3>& reach) {
    const ArmPoints p = quick_arm_points(checker.body(), at);
    Surroundings s;
    const auto& boxes = checker.boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        bool near = false;
        for (int k = 0; k < 3; ++k) {
            if (!segment_near_box(p[k], p[k + 1], boxes[i], reach[k])) continue;
            near = true;
            s.clearance[k] = std::min(s.clearance[k], segment_box_distance(p[k], p[k + 1], boxes[i]));
        }
        if (near) s.near.push_back(i);
    }
    return s;
}

// Whether a step from the node is free: at once when every link keeps
// further from every obstacle than it can move on the step, else checked.
bool step_is_free(const MotionChecker& checker, const Surroundings& s, const JointAngles& at, const JointAngles& to) {
    if (s.near.empty()) return true;
    const std::array<double, 3> travel = checker.link_travel(at, to);
    bool clear = true;
    for (int k = 0; k < 3; ++k) clear = clear && travel[k] + 1e-3 < s.clearance[k];
    return clear || checker.is_free_of(at, to, s.near);
}

// The unwrapped angles of every node from the start to `end`.
std::vector<JointAngles> lattice_path(const Lattice& lattice, const NodeRecords& records, const JointAngles& start,
                                      NodeIndex end) {
    std::vector<int> moves;
    for (NodeIndex node = end; records.move(node) != LatticeMove::kStay;) {
        const int move = records.move(node);
        moves.push_back(move);
        node = lattice.neighbour(node, LatticeMove::kCount - 1 - move);  // the opposite move
    }
    std::vector<JointAngles> path{start};
    for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
        JointAngles next = path.back();
        for (int j = 0; j < 3; ++j) next[j] += LatticeMove::delta(*m, j) * lattice.step_degrees();
        path.push_back(next);
    }
    return path;
}

double travel_between(const JointAngles& a, const JointAngles& b) {
    return std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + std::fabs(b[2] - a[2]);
}

}  // namespace

PlannedMotion plan_joint_motion(const ArmBody& body, const std::vector<WindowObstacle>& obstacles,
                                const JointAngles& start, WorldPoint target, const PlanSettings& settings) {
    PlannedMotion result;
    result.outcome = PlannedMotion::Outcome::unreachable;
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || target_inside_obstacle(target, obstacles))
        return result;
    const double direction_step = std::clamp(settings.goal_direction_step, 0.05, 45.0);
    std::vector<JointAngles> exact_goals = tip_poses(body, target, direction_step);
    if (exact_goals.empty()) return result;

    result.outcome = PlannedMotion::Outcome::nopath;
    if (!std::isfinite(start[0]) || !std::isfinite(start[1]) || !std::isfinite(start[2])) return result;
    const MotionChecker checker(body, obstacles);
    // A goal pose that passes through an obstacle is no goal, nor one that
    // comes so near one that no final step could be judged clear of it
    // (the checks are conservative by up to the resolution).
    const double half = kMotionResolutionPixels / 2;
    const std::array<double, 3> no_reach{half, half, half};
    exact_goals.erase(std::remove_if(exact_goals.begin(),
                                     exact_goals.end(),
                                     [&](const JointAngles& g) {
                                         const Surroundings s = surroundings(checker, g, no_reach);
                                         return *std::min_element(s.clearance.begin(), s.clearance.end()) < half;
                                     }),
                      exact_goals.end());
    if (exact_goals.empty() || !checker.is_free(start, start)) return result;

    const Lattice lattice(start, std::clamp(settings.steps_per_turn, 4, 720));
    const GoalSet goals(lattice, start, exact_goals);
    const double step = lattice.step_degrees();
    const double weight = std::clamp(settings.estimate_weight, 1.0, 100.0);
    NodeRecords records(lattice.steps_per_turn());
    EstimateCache estimates(lattice.steps_per_turn());
    auto estimate = [&](NodeIndex node) {
        double h = estimates.get(node);
        if (h < 0) {
            estimates.put(node, goals.travel_estimate(node));
            h = estimates.get(node);
        }
        return weight * h;
    };
    // The farthest each link can move on one step, with a margin.
    const std::array<double, 3> reach = checker.link_travel({0, 0, 0}, {step, step, step});
    std::priority_queue<OpenEntry, std::vector<OpenEntry>, LaterFirst> open;
    const NodeIndex origin = lattice.index(0, 0, 0);
    records.set(origin, 0, LatticeMove::kStay, false);
    open.push({estimate(origin), 0, origin, LatticeMove::kStay});

    while (!open.empty()) {
        const OpenEntry entry = open.top();
        open.pop();
        if (entry.goal >= 0) {
            result.outcome = PlannedMotion::Outcome::found;
            result.waypoints = lattice_path(lattice, records, start, entry.node);
            result.waypoints.push_back(goals.lifted(uint32_t(entry.goal), result.waypoints.back()));
            for (std::size_t i = 1; i < result.waypoints.size(); ++i)
                result.length_degrees += travel_between(result.waypoints[i - 1], result.waypoints[i]);
            return result;
        }
        if (records.settled(entry.node) || records.cost(entry.node) < entry.steps) continue;
        if (settings.most_settled_nodes > 0 && result.nodes_settled >= settings.most_settled_nodes) {
            result.outcome = PlannedMotion::Outcome::gave_up;
            return result;
        }
        records.set(entry.node, entry.steps, entry.move, true);
        ++result.nodes_settled;

        // Unwrapped angles of the node along the way it was reached are the
        // lattice's angles plus whole turns: the same pose.
        const JointAngles at = lattice.angles(entry.node);
        const Surroundings around = surroundings(checker, at, reach);
        for (uint32_t g : goals.goals_near(entry.node)) {
            const JointAngles pose = goals.lifted(g, at);
            if (step_is_free(checker, around, at, pose))
                open.push(
                    {entry.steps * step + travel_between(at, pose), entry.steps, entry.node, entry.move, int64_t(g)});
        }
        for (int move = 0; move < LatticeMove::kCount; ++move) {
            if (move == LatticeMove::kStay) continue;
            const NodeIndex next = lattice.neighbour(entry.node, move);
            const uint32_t steps = entry.steps + uint32_t(LatticeMove::joints_moved(move));
            if (records.settled(next) || records.cost(next) <= steps) continue;
            JointAngles to = at;
            for (int j = 0; j < 3; ++j) to[j] += LatticeMove::delta(move, j) * step;
            if (!step_is_free(checker, around, at, to)) continue;
            records.set(next, steps, move, false);
            open.push({steps * step + estimate(next), steps, next, move});
        }
    }
    return result;
}
