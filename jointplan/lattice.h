// The search lattice: joint angles at whole steps from the start pose. The
// arm's pose repeats every full turn of any joint, so the lattice is kept as
// a torus of n x n x n nodes (n steps per turn); the unwrapped angles of a
// motion follow from the steps taken. Nodes' records are kept in pages, one
// per pair of steps of joints 1 and 2 (n nodes), made on first use: a search
// that stays near the start touches few pages, an exhaustive one all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jointplan/arm_body.h"

using NodeIndex = uint32_t;

// One of the 26 moves to a neighbouring node: any non-empty subset of the
// joints, each one step either way. Numbered 0..26 with 13 the move that
// stays (used for the start).
struct LatticeMove {
    static constexpr int kStay = 13;
    static constexpr int kCount = 27;
    static int delta(int move, int joint) {
        const int digits[3] = {move / 9, move / 3 % 3, move % 3};
        return digits[joint] - 1;
    }
    static int joints_moved(int move) { return (delta(move, 0) != 0) + (delta(move, 1) != 0) + (delta(move, 2) != 0); }
};

class Lattice {
public:
    Lattice(const JointAngles& start, int steps_per_turn);

    int steps_per_turn() const { return n_; }
    double step_degrees() const { return step_; }
    NodeIndex index(int i1, int i2, int i3) const { return (NodeIndex(i1) * n_ + NodeIndex(i2)) * n_ + NodeIndex(i3); }
    int coordinate(NodeIndex node, int joint) const;
    NodeIndex neighbour(NodeIndex node, int move) const;
    // The node's angles: the start's plus whole steps, within one turn above it.
    JointAngles angles(NodeIndex node) const;

private:
    JointAngles start_;
    int n_;
    double step_;
};

// Per node: the best cost known so far (in steps), whether it is settled,
// and the move that reached it. Unseen nodes read as cost "infinite".
class NodeRecords {
public:
    explicit NodeRecords(int steps_per_turn);

    static constexpr uint32_t kUnseenCost = (1u << 26) - 1;
    uint32_t cost(NodeIndex node) const;
    bool settled(NodeIndex node) const;
    int move(NodeIndex node) const;
    void set(NodeIndex node, uint32_t cost, int move, bool settled);
    std::size_t pages_made() const { return pages_made_; }

private:
    uint32_t read(NodeIndex node) const;
    uint32_t& slot(NodeIndex node);

    std::size_t page_size_;
    std::vector<std::unique_ptr<uint32_t[]>> pages_;
    std::size_t pages_made_ = 0;
};

// Per node: the search's estimate of the travel left, kept once computed, in
// hundredths of a degree rounded down (an estimate never grows by it).
class EstimateCache {
public:
    explicit EstimateCache(int steps_per_turn);

    // Negative when not yet known.
    double get(NodeIndex node) const;
    void put(NodeIndex node, double degrees);

private:
    std::size_t page_size_;
    std::vector<std::unique_ptr<uint16_t[]>> pages_;
};
