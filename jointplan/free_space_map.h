// A picture of the arm's free joint space, made once per scene: for every
// node of a lattice of n x n x n poses (every joint at whole steps of
// 360 / n degrees from 0), and for each joint, whether the step from the
// node one step up that joint is free. The search then never tests a step
// against the obstacles; it reads a bit.
//
// A step along joint j is judged at its middle pose M: it is taken as free
// when each link k of M keeps at least R_jk * h + kStepClearance from every
// obstacle, R_jk being how far link k may lie from joint j (0 when the link
// does not move) and h half a step in radians. Every pose of the step lies
// within half a step of M in joint j alone, so no point of link k comes
// nearer to an obstacle than kStepClearance on it.
//
// Completeness. Take any motion that keeps every point of the arm at least
// complete_clearance() = 575 h + kStepClearance (575: the sum of the
// distances from each joint to the tip) from every obstacle. Rounding each
// of its poses to the nearest node gives a walk on the lattice, one joint
// stepping at a time; each step's middle pose lies within half a step, in
// every joint, of the motion's pose at the moment it crossed over, so each
// link of that middle pose keeps the margin above and the step is in the
// picture. A search over the picture therefore finds a way whenever such a
// motion exists, and when it finds none, none exists.
//
// Connected components of the picture (runs of nodes along joint 3 joined
// by union-find) answer "is there any way from here to there" at once.
// For the search's estimate, a projection onto joints 1 and 2: which pairs
// (i1, i2) have a free step along joint 1 or 2 for some i3.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jointplan/arm_body.h"

using LatticeNode = uint32_t;  // (i1 * n + i2) * n + i3

// How near to an obstacle a step of the picture may come (pixels).
constexpr double kStepClearance = 0.05;

struct MapSettings {
    // Lattice steps per turn of each joint: 640 gives 0.5625 degrees, and
    // complete_clearance() = 2.87 px. At most 1024.
    int steps_per_turn = 640;
    // Threads that fill the picture (0: one per processor, at most 8).
    int threads = 0;
};

class FreeSpaceMap {
public:
    static constexpr uint32_t kNoComponent = UINT32_MAX;

    FreeSpaceMap(const ArmBody& body, const std::vector<WorldBox>& obstacles, MapSettings settings = {});

    const ArmBody& body() const { return body_; }
    const std::vector<WorldBox>& obstacles() const { return obstacles_; }
    int steps_per_turn() const { return n_; }
    double step_degrees() const { return step_; }
    // Motions that keep this far from every obstacle are found (pixels).
    double complete_clearance() const;

    LatticeNode node(int i1, int i2, int i3) const {
        return (LatticeNode(i1) * LatticeNode(n_) + LatticeNode(i2)) * LatticeNode(n_) + LatticeNode(i3);
    }
    int coordinate(LatticeNode node, int joint) const;
    // The neighbour one step along `joint`, up (+1) or down (-1), round the turn.
    LatticeNode neighbour(LatticeNode node, int joint, int direction) const;

    // Whether the step from `node` one step up `joint` (0..2) is free.
    bool step_free(LatticeNode node, int joint) const {
        const std::size_t row = node / LatticeNode(n_);
        const unsigned bit = node % LatticeNode(n_);
        return (planes_[joint][row * words_ + bit / 64] >> (bit % 64)) & 1u;
    }
    // The same for the step down: the step up from the neighbour below.
    bool step_down_free(LatticeNode node, int joint) const { return step_free(neighbour(node, joint, -1), joint); }
    // Whether any step of the picture starts or ends at the node.
    bool touched(LatticeNode node) const;

    // The node's connected component; kNoComponent when no step touches it.
    uint32_t component(LatticeNode node) const;

    // Whether some i3 has a free step up joint 1 (joint = 0) or joint 2
    // (joint = 1) from (i1, i2, i3).
    bool pair_step_free(int i1, int i2, int joint) const {
        const std::size_t pair = std::size_t(i1) * std::size_t(n_) + std::size_t(i2);
        return pair_steps_[joint][pair];
    }

    // The steps joints 1 and 2 need at least from every pair (i1, i2), index
    // i1 * n + i2, to the nearest of `sources`, over the pairs they can step
    // between (breadth first); kFarPair where none leads.
    static constexpr uint16_t kFarPair = UINT16_MAX;
    std::vector<uint16_t> pair_distances(const std::vector<uint32_t>& sources) const;

    // Memory held by the picture and its components (bytes).
    std::size_t bytes() const;

private:
    void fill_planes(int threads);
    void fill_rows(int first_i1, int end_i1);
    void find_components();

    ArmBody body_;
    std::vector<WorldBox> obstacles_;
    int n_;
    double step_;
    std::size_t words_;                    // 64-bit words per row of n bits
    std::vector<uint64_t> planes_[3];      // one row per (i1, i2)
    std::vector<uint32_t> row_first_run_;  // per row, its first run; one more at the end
    std::vector<uint16_t> run_first_;      // first and last i3 of each run
    std::vector<uint16_t> run_last_;
    std::vector<uint32_t> run_component_;  // each run's component
    std::vector<uint8_t> pair_steps_[2];
};
