/*
 * Converts between node numbers and joint steps on the wrapped lattice, and keeps the search's
 * knowledge of each node in two paged tables. Both tables split a node number the same way: the
 * quotient by the page size picks the page, the remainder the entry. Reading a page that was never
 * written gives the unseen answer and allocates nothing; only a write makes a page.
 */
#include "jointplan/lattice.h"

#include <algorithm>
#include <cmath>

Lattice::Lattice(const JointAngles& start, int steps_per_turn)
    : start_(start), n_(steps_per_turn), step_(360.0 / steps_per_turn) {}

// Undoes index(), which writes the steps as digits in base n. With n = 360, steps (1, 2, 3) make
// node 130323, and dividing back gives 1, 362 % 360 = 2 and 3.
int Lattice::coordinate(NodeIndex node, int joint) const {
    const NodeIndex n = NodeIndex(n_);
    if (joint == 0) return int(node / (n * n));
    if (joint == 1) return int(node / n % n);
    return int(node % n);
}

NodeIndex Lattice::neighbour(NodeIndex node, int move) const {
    int c[3];
    // Adding n before the remainder keeps a step down from 0 non-negative: (0 - 1 + 360) % 360 =
    // 359.
    for (int j = 0; j < 3; ++j) c[j] = (coordinate(node, j) + LatticeMove::delta(move, j) + n_) % n_;
    return index(c[0], c[1], c[2]);
}

JointAngles Lattice::angles(NodeIndex node) const {
    return {start_[0] + coordinate(node, 0) * step_,
            start_[1] + coordinate(node, 1) * step_,
            start_[2] + coordinate(node, 2) * step_};
}

namespace {
// Packed per node: 26 bits of cost, 1 bit settled, 5 bits of move.
constexpr uint32_t kUnseenSlot = NodeRecords::kUnseenCost | (uint32_t(LatticeMove::kStay) << 27);
}  // namespace

NodeRecords::NodeRecords(int steps_per_turn)
    : page_size_(std::size_t(steps_per_turn)), pages_(std::size_t(steps_per_turn) * std::size_t(steps_per_turn)) {}

uint32_t NodeRecords::read(NodeIndex node) const {
    const auto& page = pages_[node / page_size_];
    return page ? page[node % page_size_] : kUnseenSlot;
}

uint32_t& NodeRecords::slot(NodeIndex node) {
    auto& page = pages_[node / page_size_];
    if (!page) {
        page = std::make_unique<uint32_t[]>(page_size_);
        // The array starts zeroed, which would read as cost 0 reached by move 0, so each entry
        // must be marked unseen first.
        for (std::size_t i = 0; i < page_size_; ++i) page[i] = kUnseenSlot;
        ++pages_made_;
    }
    return page[node % page_size_];
}

uint32_t NodeRecords::cost(NodeIndex node) const { return read(node) & kUnseenCost; }
bool NodeRecords::settled(NodeIndex node) const { return (read(node) >> 26) & 1u; }
int NodeRecords::move(NodeIndex node) const { return int(read(node) >> 27); }

void NodeRecords::set(NodeIndex node, uint32_t cost, int move, bool settled) {
    // A larger cost would spill into the settled bit.
    if (cost > kUnseenCost) cost = kUnseenCost;
    slot(node) = cost | (uint32_t(settled) << 26) | (uint32_t(move) << 27);
}

namespace {
// Never collides with a stored estimate, since put() caps those at 60000.
constexpr uint16_t kUnknownEstimate = 0xFFFF;
}  // namespace

EstimateCache::EstimateCache(int steps_per_turn)
    : page_size_(std::size_t(steps_per_turn)), pages_(std::size_t(steps_per_turn) * std::size_t(steps_per_turn)) {}

double EstimateCache::get(NodeIndex node) const {
    const auto& page = pages_[node / page_size_];
    if (!page || page[node % page_size_] == kUnknownEstimate) return -1;
    return page[node % page_size_] / 100.0;
}

void EstimateCache::put(NodeIndex node, double degrees) {
    auto& page = pages_[node / page_size_];
    if (!page) {
        page = std::make_unique<uint16_t[]>(page_size_);
        for (std::size_t i = 0; i < page_size_; ++i) page[i] = kUnknownEstimate;
    }
    // Estimates stay below 540 degrees (three half turns), well inside the range.
    const double hundredths = std::floor(std::clamp(degrees, 0.0, 600.0) * 100);
    // 12.349 degrees is kept as 1234 and read back as 12.34.
    page[node % page_size_] = uint16_t(hundredths);
}
