#include "jointplan/joint_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <unordered_set>

#include "jointplan/goal_poses.h"
#include "jointplan/motion_check.h"
#include "jointplan/search_records.h"

namespace {

using search_records::key;
using search_records::LaterFirst;
using search_records::NodeRecord;
using search_records::NodeRecords;
using search_records::OpenEntry;

// How many nodes the search settles with the joint-space distance alone,
// and then with the projection's distances as well, before it gives up
// the shortest motion for the first it finds (see Search::run).
constexpr std::size_t kQuickSearchNodes = 20000;
constexpr std::size_t kExactSearchNodes = 150000;
constexpr double kFallbackWeight = 2;
// The taut pull tries at most this many shortcuts.
constexpr int kMostShortcuts = 400;

bool finite(const JointAngles& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

double travel_between(const JointAngles& a, const JointAngles& b) {
    return std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + std::fabs(b[2] - a[2]);
}

double canonical(double angle) {
    const double a = angle - 360 * std::floor(angle / 360);
    return a < 360 ? a : 0;
}

// The same for angles within [0, 360).
double canonical_distance(double a, double b) {
    const double d = std::fabs(a - b);
    return d > 180 ? 360 - d : d;
}

bool target_inside_obstacle(WorldPoint target, const std::vector<WorldBox>& obstacles) {
    for (const WorldBox& box : obstacles)
        if (box.low_x < target.x && target.x < box.high_x && box.low_y < target.y && target.y < box.high_y) return true;
    return false;
}

// The lattice nodes at the corners of the cell a pose stands in, with
// their unwrapped coordinates (whole steps, any turn).
struct Corner {
    LatticeNode node;
    std::array<int64_t, 3> steps;
};

std::vector<Corner> cell_corners(const FreeSpaceMap& map, const JointAngles& pose) {
    const int n = map.steps_per_turn();
    std::array<int64_t, 3> low{};
    for (int j = 0; j < 3; ++j) low[j] = int64_t(std::floor(pose[j] / map.step_degrees()));
    std::vector<Corner> corners;
    for (int c = 0; c < 8; ++c) {
        Corner corner{};
        int index[3];
        for (int j = 0; j < 3; ++j) {
            corner.steps[j] = low[j] + ((c >> j) & 1);
            index[j] = int(((corner.steps[j] % n) + n) % n);
        }
        corner.node = map.node(index[0], index[1], index[2]);
        corners.push_back(corner);
    }
    return corners;
}

JointAngles angles_of(const FreeSpaceMap& map, const std::array<int64_t, 3>& steps) {
    return {double(steps[0]) * map.step_degrees(),
            double(steps[1]) * map.step_degrees(),
            double(steps[2]) * map.step_degrees()};
}

JointAngles node_angles(const FreeSpaceMap& map, LatticeNode node) {
    return {map.coordinate(node, 0) * map.step_degrees(),
            map.coordinate(node, 1) * map.step_degrees(),
            map.coordinate(node, 2) * map.step_degrees()};
}

// The search runs backwards: from the nodes the goals can be reached from,
// towards the start. With one pose to head for, the estimate is exact
// wherever nothing stands in the way, and where links 1 and 2 must go round
// an obstacle the projection's distance from the start says how far round.
class Search {
public:
    // Goals are taken at whole turns of `turn` degrees.
    Search(const FreeSpaceMap& map, const MotionChecker& checker, const JointAngles& start,
           std::vector<JointAngles> goals, double turn)
        : map_(map),
          checker_(checker),
          start_(start),
          goals_(std::move(goals)),
          turn_(turn),
          records_(map.steps_per_turn()) {}

    PlannedMotion run();

private:
    // Where the start and the goals join the lattice; false when they
    // share no component of the map.
    bool prepare();
    // A* towards the start; false when it settled most_settled nodes (0:
    // no limit) before it could tell.
    bool search(std::size_t most_settled, PlannedMotion& result);
    double estimate(LatticeNode node) const;
    std::vector<JointAngles> motion_from(const Corner& start_corner);

    const FreeSpaceMap& map_;
    const MotionChecker& checker_;
    JointAngles start_;
    JointAngles canonical_start_;
    std::vector<JointAngles> goals_;
    double turn_;
    NodeRecords records_;
    std::vector<Corner> start_corners_;
    // The goals whose cell has the node at a corner: (node, goal).
    std::vector<std::pair<LatticeNode, uint32_t>> goal_corners_;
    // Once the quick search gave up: the steps joints 1 and 2 need from
    // each pair to the pairs of the start's corners.
    std::vector<uint16_t> pair_distance_;
    std::priority_queue<OpenEntry, std::vector<OpenEntry>, LaterFirst> open_;
    double weight_ = 1;  // of the estimate against the travel done
};

double Search::estimate(LatticeNode node) const {
    const JointAngles at = node_angles(map_, node);
    const double first_two =
        canonical_distance(at[0], canonical_start_[0]) + canonical_distance(at[1], canonical_start_[1]);
    const double third = canonical_distance(at[2], canonical_start_[2]);
    if (pair_distance_.empty()) return first_two + third;
    const double round = pair_distance_[node / uint32_t(map_.steps_per_turn())] * map_.step_degrees();
    return std::max(first_two, round) + third;
}

bool Search::prepare() {
    if (goals_.empty()) return false;
    canonical_start_ = {canonical(start_[0]), canonical(start_[1]), canonical(start_[2])};
    // Where the start joins the lattice.
    std::unordered_set<uint32_t> start_components;
    for (const Corner& c : cell_corners(map_, start_)) {
        if (!checker_.is_free(start_, angles_of(map_, c.steps))) continue;
        start_corners_.push_back(c);
        start_components.insert(map_.component(c.node));
    }
    if (start_corners_.empty()) return false;
    // The nodes at the corners of the goals' cells that lie in a component
    // the start joins (or are where it joins). Neighbouring goals mostly
    // share a cell: its corners are judged once.
    std::vector<Corner> corners;
    std::vector<bool> joins;
    for (std::size_t g = 0; g < goals_.size(); ++g) {
        std::vector<Corner> here = cell_corners(map_, goals_[g]);
        if (corners.empty() || here[0].node != corners[0].node) {
            corners = std::move(here);
            joins.assign(corners.size(), false);
            for (std::size_t k = 0; k < corners.size(); ++k) {
                const LatticeNode node = corners[k].node;
                const uint32_t component = map_.component(node);
                joins[k] = (component != FreeSpaceMap::kNoComponent && start_components.count(component)) ||
                           std::any_of(start_corners_.begin(), start_corners_.end(), [&](const Corner& s) {
                               return s.node == node;
                           });
            }
        }
        for (std::size_t k = 0; k < corners.size(); ++k)
            if (joins[k]) goal_corners_.push_back({corners[k].node, uint32_t(g)});
    }
    if (goal_corners_.empty()) return false;
    std::sort(goal_corners_.begin(), goal_corners_.end());
    goal_corners_.erase(std::unique(goal_corners_.begin(), goal_corners_.end()), goal_corners_.end());
    return true;
}

PlannedMotion Search::run() {
    PlannedMotion result;
    result.outcome = PlannedMotion::Outcome::nopath;
    if (!prepare()) return result;
    // Most motions need no detour of joints 1 and 2: the joint-space
    // distance alone leads the search straight to them. Where it does not
    // within some thousands of nodes, the search starts again with the
    // projection's distances, which lead it round.
    if (search(kQuickSearchNodes, result)) return result;
    std::vector<uint32_t> start_pairs;
    for (const Corner& c : start_corners_) start_pairs.push_back(c.node / uint32_t(map_.steps_per_turn()));
    pair_distance_ = map_.pair_distances(start_pairs);
    if (search(kExactSearchNodes, result)) return result;
    // Seldom: a way round that the estimate does not see. An answer comes
    // first; the estimate then counts for more than the travel done, and
    // the motion may be longer than the shortest.
    weight_ = kFallbackWeight;
    result.shortest = false;
    search(0, result);
    return result;
}

bool Search::search(std::size_t most_settled, PlannedMotion& result) {
    records_.clear();
    open_ = {};
    std::size_t settled = 0;
    for (const auto& [node, goal] : goal_corners_) {
        const JointAngles at = node_angles(map_, node);
        const double travel = travel_between(at, nearest_turns(goals_[goal], at, turn_));
        open_.push({key(travel + weight_ * estimate(node)), travel, node, OpenEntry::from_goal, goal});
    }
    const double step = map_.step_degrees();
    while (!open_.empty()) {
        const OpenEntry entry = open_.top();
        open_.pop();
        if (entry.kind == OpenEntry::to_start) {
            const Corner& corner = *std::find_if(
                start_corners_.begin(), start_corners_.end(), [&](const Corner& c) { return c.node == entry.node; });
            result.outcome = PlannedMotion::Outcome::found;
            result.waypoints = motion_from(corner);
            result.nodes_settled += settled;
            return true;
        }
        NodeRecord& record = records_.at(entry.node);
        if (record.settled || record.travel < entry.travel) continue;
        if (entry.kind == OpenEntry::from_goal) {
            // The last motion, checked only now that it is the best way on.
            const JointAngles at = node_angles(map_, entry.node);
            if (!checker_.is_free(at, nearest_turns(goals_[entry.goal], at, turn_))) continue;
            record.from = NodeRecord::kFromGoal;
            record.goal = entry.goal;
        }
        if (most_settled > 0 && settled >= most_settled) {
            result.nodes_settled += settled;
            return false;
        }
        record.travel = entry.travel;
        record.settled = true;
        ++settled;
        for (const Corner& c : start_corners_)
            if (c.node == entry.node)
                open_.push({key(entry.travel + travel_between(start_, angles_of(map_, c.steps))),
                            entry.travel,
                            entry.node,
                            OpenEntry::to_start,
                            0});
        for (int joint = 0; joint < 3; ++joint)
            for (int down = 0; down < 2; ++down) {
                const bool free = down ? map_.step_down_free(entry.node, joint) : map_.step_free(entry.node, joint);
                if (!free) continue;
                const LatticeNode next = map_.neighbour(entry.node, joint, down ? -1 : 1);
                NodeRecord& other = records_.at(next);
                const double travel = entry.travel + step;
                if (other.settled || other.travel <= travel) continue;
                other.travel = travel;
                other.from = uint8_t(joint * 2 + down);
                open_.push({key(travel + weight_ * estimate(next)), travel, next, OpenEntry::step, 0});
            }
    }
    result.nodes_settled += settled;
    return true;  // the whole component seen: no way
}

std::vector<JointAngles> Search::motion_from(const Corner& start_corner) {
    std::vector<JointAngles> motion{start_};
    std::array<int64_t, 3> at = start_corner.steps;
    motion.push_back(angles_of(map_, at));
    // Back along the steps that reached each node, keeping only the nodes
    // where the motion turns to another joint or direction.
    LatticeNode node = start_corner.node;
    uint8_t previous = NodeRecord::kNone;
    for (;;) {
        const NodeRecord& record = records_.at(node);
        if (record.from == NodeRecord::kFromGoal) {
            if (motion.back() != angles_of(map_, at)) motion.push_back(angles_of(map_, at));
            motion.push_back(nearest_turns(goals_[record.goal], motion.back(), turn_));
            return motion;
        }
        const int joint = record.from / 2;
        const int back = (record.from % 2) ? 1 : -1;  // the reaching step went down: come back up
        if (previous != NodeRecord::kNone && previous != record.from) motion.push_back(angles_of(map_, at));
        previous = record.from;
        at[joint] += back;
        node = map_.neighbour(node, joint, back);
    }
}

double motion_length(const std::vector<JointAngles>& motion) {
    double length = 0;
    for (std::size_t i = 1; i < motion.size(); ++i) length += travel_between(motion[i - 1], motion[i]);
    return length;
}

// Drops waypoints wherever the straight motion past them is free: from each
// waypoint kept, on to the farthest one it reaches straight.
std::vector<JointAngles> pulled_taut(const MotionChecker& checker, const std::vector<JointAngles>& motion) {
    std::vector<JointAngles> taut{motion.front()};
    int tries = 0;
    std::size_t i = 0;
    while (i + 1 < motion.size()) {
        std::size_t j = motion.size() - 1;
        while (j > i + 1 && (tries >= kMostShortcuts || (++tries, !checker.is_free(motion[i], motion[j])))) --j;
        taut.push_back(motion[j]);
        i = j;
    }
    return taut;
}

PlannedMotion plan_to_goals(const FreeSpaceMap& map, const JointAngles& start, std::vector<JointAngles> goals,
                            double turn) {
    PlannedMotion result;
    const MotionChecker checker(map.body(), map.obstacles());
    if (!finite(start) || !checker.is_free(start, start)) return result;
    Search search(map, checker, start, std::move(goals), turn);
    result = search.run();
    if (result.outcome != PlannedMotion::Outcome::found) return result;
    result.lattice_degrees = motion_length(result.waypoints);
    result.waypoints = pulled_taut(checker, result.waypoints);
    result.length_degrees = motion_length(result.waypoints);
    return result;
}

}  // namespace

JointAngles nearest_turns(const JointAngles& goal, const JointAngles& from, double turn) {
    JointAngles lifted = goal;
    for (int j = 0; j < 3; ++j) lifted[j] += turn * std::round((from[j] - goal[j]) / turn);
    return lifted;
}

PlannedMotion plan_joint_motion(const FreeSpaceMap& map, const JointAngles& start, WorldPoint target) {
    PlannedMotion result;
    result.outcome = PlannedMotion::Outcome::unreachable;
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || target_inside_obstacle(target, map.obstacles()))
        return result;
    std::vector<JointAngles> goals = dense_tip_poses(map.body(), target, map.step_degrees() / 2);
    if (goals.empty()) return result;
    return plan_to_goals(map, start, std::move(goals), kArmTurnDegrees);
}

PlannedMotion plan_motion_to_pose(const FreeSpaceMap& map, const JointAngles& start, const JointAngles& goal) {
    PlannedMotion result;
    if (!finite(start) || !finite(goal)) return result;
    const JointAngles lifted = nearest_turns(goal, start);
    if (lifted == start) {
        result.outcome = PlannedMotion::Outcome::found;
        result.waypoints = {start};
        return result;
    }
    const MotionChecker checker(map.body(), map.obstacles());
    if (checker.is_free(start, lifted)) {
        result.outcome = PlannedMotion::Outcome::found;
        result.waypoints = {start, lifted};
        result.length_degrees = result.lattice_degrees = travel_between(start, lifted);
        return result;
    }
    return plan_to_goals(map, start, {goal}, 360);
}

PlannedMotion plan_in_the_open(const ArmBody& body, const JointAngles& start, WorldPoint target) {
    PlannedMotion result;
    result.outcome = PlannedMotion::Outcome::unreachable;
    const std::vector<JointAngles> goals = dense_tip_poses(body, target, 360.0 / MapSettings{}.steps_per_turn / 2);
    if (goals.empty()) return result;
    result.outcome = PlannedMotion::Outcome::nopath;
    if (!finite(start)) return result;
    JointAngles best{};
    double least = INFINITY;
    for (const JointAngles& g : goals) {
        const JointAngles lifted = nearest_turns(g, start, kArmTurnDegrees);
        const double travel = travel_between(start, lifted);
        if (travel < least) least = travel, best = lifted;
    }
    result.outcome = PlannedMotion::Outcome::found;
    result.waypoints = {start, best};
    result.length_degrees = result.lattice_degrees = least;
    return result;
}
