// The bookkeeping of the planner's search over the lattice (joint_planner.cpp):
// a record per node, made block by block as the search reaches it, and the
// open list's entries and order.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "jointplan/free_space_map.h"

namespace search_records {

// The search orders nodes by their estimate in millionths of a degree, so
// that estimates equal but for rounding tie, and ties go to the deeper node:
// along the many equally short motions of joint travel the search then
// follows one instead of widening over all.
constexpr double kEstimateUnits = 1e6;

// Per node of the search: the best travel known, the estimate once
// computed, how it was reached and whether it is settled. Kept in blocks of
// 8 x 8 x 8 nodes, made on first use, so that a search that goes along any
// joint touches few of them.
struct NodeRecord {
    double travel = INFINITY;
    uint32_t goal = 0;     // kFromGoal: the goal the node is left for
    uint8_t from = kNone;  // the step that reached it (joint * 2 + down), or kFromGoal
    bool settled = false;
    static constexpr uint8_t kNone = 255;
    static constexpr uint8_t kFromGoal = 6;
};

class NodeRecords {
public:
    explicit NodeRecords(int n)
        : n_(uint32_t(n)),
          blocks_across_(uint32_t(n + kSide - 1) / kSide),
          index_(std::size_t(blocks_across_) * blocks_across_ * blocks_across_, kNoBlock) {}
    NodeRecord& at(LatticeNode node) {
        const uint32_t i3 = node % n_;
        const uint32_t i2 = node / n_ % n_;
        const uint32_t i1 = node / n_ / n_;
        uint32_t& index = index_[(std::size_t(i1 / kSide) * blocks_across_ + i2 / kSide) * blocks_across_ + i3 / kSide];
        if (index == kNoBlock) {
            index = uint32_t(blocks_.size());
            blocks_.push_back(std::make_unique<NodeRecord[]>(kSide * kSide * kSide));
            touched_.push_back(&index);
        }
        return blocks_[index][((i1 % kSide) * kSide + i2 % kSide) * kSide + i3 % kSide];
    }
    // Forgets every record.
    void clear() {
        for (uint32_t* index : touched_) *index = kNoBlock;
        touched_.clear();
        blocks_.clear();
    }

private:
    static constexpr uint32_t kSide = 8;
    static constexpr uint32_t kNoBlock = UINT32_MAX;
    uint32_t n_;
    uint32_t blocks_across_;
    std::vector<uint32_t> index_;
    std::vector<uint32_t*> touched_;
    std::vector<std::unique_ptr<NodeRecord[]>> blocks_;
};

inline int64_t key(double estimate) { return int64_t(std::floor(estimate * kEstimateUnits + 0.5)); }

struct OpenEntry {
    int64_t estimate;  // travel so far plus the estimate of what is left, kEstimateUnits
    double travel;
    LatticeNode node;
    enum Kind : uint8_t { step, from_goal, to_start } kind;
    uint32_t goal;  // from_goal: the goal the node is left for
};

struct LaterFirst {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const {
        if (a.estimate != b.estimate) return a.estimate > b.estimate;
        return a.travel < b.travel;  // ties: the deeper first
    }
};

}  // namespace search_records
