// The goal poses as the search sees them: offsets from the start pose on the
// torus, the nodes from which each can be reached by a final step (every
// joint within one lattice step), and the search's estimate of the travel
// left (joint-space distance to the nearest goal, each joint the short way
// round: never more than any motion still needs).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "jointplan/arm_body.h"
#include "jointplan/lattice.h"

class GoalSet {
public:
    // `goals` are exact poses (any whole turns); they are taken relative to
    // the lattice's start.
    GoalSet(const Lattice& lattice, const JointAngles& start, const std::vector<JointAngles>& goals);

    bool empty() const { return offsets_.empty(); }
    // Degrees of joint travel at least left from the node to any goal.
    double travel_estimate(NodeIndex node) const;
    // The goals (indices) a final step from the node may reach.
    const std::vector<uint32_t>& goals_near(NodeIndex node) const;
    // Goal `goal` lifted by whole turns of the arm (kArmTurnDegrees) to the
    // turn nearest the node's angles `at`.
    JointAngles lifted(uint32_t goal, const JointAngles& at) const;

private:
    const Lattice& lattice_;
    std::vector<JointAngles> exact_;    // as given
    std::vector<JointAngles> offsets_;  // each angle within [0, 360) above the start's
    // Runs of neighbouring goals (in the order given, which follows the
    // direction of link 3) with the range of each joint's offsets: a run
    // whose ranges lie further than the best so far is passed over whole.
    struct Run {
        uint32_t first;
        uint32_t end;
        JointAngles low;
        JointAngles high;
    };
    std::vector<Run> runs_;
    std::unordered_map<NodeIndex, std::vector<uint32_t>> near_;
    std::vector<uint32_t> none_;
};

// The short way between two angles on the circle, in degrees within [0, 180].
double circle_distance(double a, double b);
// b - a taken within (-180, 180].
double circle_change(double a, double b);
