/*
 * Builds one bit plane per joint, with a bit per lattice step, and derives from the planes the
 * connected components and a table of joint 1 and 2 pairs. The constructor runs the stages in the
 * order they depend on each other: threads fill the planes, planes 0 and 1 shrink to one flag per
 * pair, then runs along joint 3 are collected and joined. The const queries read these finished
 * tables. A row holds the n bits of i3 for one (i1, i2) in 64-bit words, and its bits past n - 1
 * stay clear.
 */
#include "jointplan/free_space_map.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

#include "arm/matrix.h"
#include "jointplan/link_directions.h"
#include "jointplan/segment_box.h"

namespace {

constexpr double kTurn = 6.283185307179586;
// Covers the rounding of the angles' sines and cosines, and poses taken a
// few dozen whole turns away (360 of the arm's degrees fall short of a turn
// by 2e-6 px at the tip).
constexpr double kRoundingPixels = 1e-4;

// Sets or clears bits first to last, both included, one word per pass; nothing happens when first
// > last. Bits 60 to 70 take two passes: 60..63 of word 0, then 0..6 of word 1.
void set_bits(uint64_t* row, int first, int last, bool value) {
    for (int k = first; k <= last;) {
        const int word = k / 64;
        const int from = k % 64;
        const int to = std::min(63, from + (last - k));
        // A shift by 64 is undefined, so a range that ends at bit 63 takes the all-ones mask
        // instead.
        const uint64_t mask =
            (to == 63 ? ~uint64_t{0} : ((uint64_t{1} << (to + 1)) - 1)) & ~((uint64_t{1} << from) - 1);
        if (value)
            row[word] |= mask;
        else
            row[word] &= ~mask;
        k += to - from + 1;
    }
}

bool bit(const uint64_t* row, int k) { return (row[k / 64] >> (k % 64)) & 1u; }

// The next set bit at or after k in a row of n bits; n when none.
int next_set(const uint64_t* row, int k, int n) {
    while (k < n) {
        // The shift drops the bits below k, so the count of trailing zeros is the distance from k.
        // That count is undefined for 0, hence the test before it.
        const uint64_t word = row[k / 64] >> (k % 64);
        if (word) return std::min(n, k + __builtin_ctzll(word));
        k = (k / 64 + 1) * 64;
    }
    return n;
}

int next_clear(const uint64_t* row, int k, int n) {
    while (k < n) {
        // The row is inverted before the shift, so the zeros shifted in at the top do not pass for
        // clear bits. Unused bits past n do look clear here, and the min with n below hides them.
        const uint64_t word = ~row[k / 64] >> (k % 64);
        if (word) return std::min(n, k + __builtin_ctzll(word));
        k = (k / 64 + 1) * 64;
    }
    return n;
}

// Disjoint sets of run indices. The smaller root becomes the parent, so a set's root is its
// smallest index, and find shortens the path as it climbs.
struct UnionFind {
    std::vector<uint32_t> parent;
    uint32_t find(uint32_t a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    }
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

}  // namespace

// The clamp to 1024 keeps n * n * n at 2^30 or less, which fits a 32-bit LatticeNode, and lets i3
// fit the 16-bit run ends. step_ and words_ are computed from n_, so n_ must stay declared before
// them.
FreeSpaceMap::FreeSpaceMap(const ArmBody& body, const std::vector<WorldBox>& obstacles, MapSettings settings)
    : body_(body),
      obstacles_(obstacles),
      n_(std::clamp(settings.steps_per_turn, 4, 1024)),
      step_(360.0 / n_),
      words_(std::size_t(n_ + 63) / 64) {
    const std::size_t rows = std::size_t(n_) * std::size_t(n_);
    // All steps start as blocked; fill_rows sets bits just for rows whose first two links are
    // clear of the boxes.
    for (auto& plane : planes_) plane.assign(rows * words_, 0);
    int threads = settings.threads;
    // hardware_concurrency may return 0 when the count is unknown; the clamp then gives one
    // thread.
    if (threads <= 0) threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    fill_planes(threads);
    for (int j = 0; j < 2; ++j) {
        pair_steps_[j].assign(rows, 0);
        for (std::size_t r = 0; r < rows; ++r) {
            const uint64_t* row = &planes_[j][r * words_];
            // Testing whole words works because the unused bits past n - 1 are never set.
            pair_steps_[j][r] = std::any_of(row, row + words_, [](uint64_t w) { return w != 0; });
        }
    }
    find_components();
}

// Breadth-first search from all sources at once. Successive steps may rely on different i3, so the
// result can be less than a real motion needs but not more, which makes it usable as a lower
// bound. A source listed twice is queued once.
std::vector<uint16_t> FreeSpaceMap::pair_distances(const std::vector<uint32_t>& sources) const {
    const int n = n_;
    std::vector<uint16_t> steps(std::size_t(n) * std::size_t(n), kFarPair);
    std::vector<uint32_t> queue;
    queue.reserve(steps.size());
    for (uint32_t pair : sources)
        if (steps[pair] != 0) {
            steps[pair] = 0;
            queue.push_back(pair);
        }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const uint32_t pair = queue[head];
        const int i1 = int(pair / uint32_t(n));
        const int i2 = int(pair % uint32_t(n));
        const uint16_t next = uint16_t(steps[pair] + 1);
        auto visit = [&](int a, int b) {
            const uint32_t p = uint32_t(a) * uint32_t(n) + uint32_t(b);
            if (steps[p] == kFarPair) {
                steps[p] = next;
                queue.push_back(p);
            }
        };
        const int up1 = (i1 + 1) % n, down1 = (i1 + n - 1) % n;
        const int up2 = (i2 + 1) % n, down2 = (i2 + n - 1) % n;
        // A step down is stored as the step up from the pair below, so the downward moves read the
        // flag of down1 or down2 rather than of this pair.
        if (pair_step_free(i1, i2, 0)) visit(up1, i2);
        if (pair_step_free(down1, i2, 0)) visit(down1, i2);
        if (pair_step_free(i1, i2, 1)) visit(i1, up2);
        if (pair_step_free(i1, down2, 1)) visit(i1, down2);
    }
    return steps;
}

double FreeSpaceMap::complete_clearance() const {
    const double half = degrees_to_radians(step_ / 2);
    // Row 2 of the reaches holds the distances from joints 1, 2 and 3 to the tip. With 640 steps,
    // half is about 0.00491 radians, and 575 * 0.00491 + 0.05 gives 2.87.
    const double levers = link_reaches(body_)[2][0] + link_reaches(body_)[2][1] + link_reaches(body_)[2][2];
    return levers * half + kStepClearance;
}

// Undoes node(): with n = 4, node 27 gives 27 / 16 = 1, 27 / 4 % 4 = 2 and 27 % 4 = 3.
int FreeSpaceMap::coordinate(LatticeNode node, int joint) const {
    const LatticeNode n = LatticeNode(n_);
    if (joint == 0) return int(node / (n * n));
    if (joint == 1) return int(node / n % n);
    return int(node % n);
}

LatticeNode FreeSpaceMap::neighbour(LatticeNode node, int joint, int direction) const {
    int c[3] = {coordinate(node, 0), coordinate(node, 1), coordinate(node, 2)};
    // Adding n_ first keeps the remainder from going negative: a step down from 0 gives n_ - 1.
    c[joint] = (c[joint] + direction + n_) % n_;
    return this->node(c[0], c[1], c[2]);
}

void FreeSpaceMap::fill_planes(int threads) {
    if (threads <= 1) {
        fill_rows(0, n_);
        return;
    }
    // Interleaved bands of joint 1, so that both threads meet the crowded
    // and the empty directions alike.
    std::vector<std::thread> workers;
    const int band = 8;
    // With two threads, one takes i1 = 0..7, 16..23 and so on, the other 8..15, 24..31. No two
    // threads share an i1, and so no word of a plane, which is why they write without a lock. The
    // joins must come before the constructor reads the planes.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t, threads, band] {
            for (int first = t * band; first < n_; first += threads * band)
                fill_rows(first, std::min(n_, first + band));
        });
    for (std::thread& w : workers) w.join();
}

// Fills the rows of all three planes for i1 from first_i1 up to, not including, end_i1. Links 1
// and 2 are tested by distance, once per elbow and once per wrist; for link 3 the blocked
// directions are computed per box and cut out of the row as ranges of i3.
void FreeSpaceMap::fill_rows(int first_i1, int end_i1) {
    const std::vector<WorldBox>& boxes = obstacles_;
    const auto reach = link_reaches(body_);
    const double half = degrees_to_radians(step_ / 2);
    const double l1 = body_.lengths[0];
    const double l2 = body_.lengths[1];
    const double l3 = body_.lengths[2];
    std::vector<std::size_t> near;
    // Cosines and sines of whole and half steps, for the wrist by the
    // angle sum rule rather than a sine and cosine per row.
    std::vector<double> step_cos(std::size_t(2 * n_)), step_sin(std::size_t(2 * n_));
    for (int k = 0; k < 2 * n_; ++k) {
        step_cos[std::size_t(k)] = std::cos(degrees_to_radians(k * step_ / 2));
        step_sin[std::size_t(k)] = std::sin(degrees_to_radians(k * step_ / 2));
    }
    for (int j = 0; j < 3; ++j) {
        // The margin each link must keep on a step along joint j.
        double margin[3];
        // Links before joint j stand still during the step, so they need no allowance for
        // movement: a step along joint 3 asks 0.0501 of links 1 and 2.
        for (int k = 0; k < 3; ++k) margin[k] = (k >= j ? reach[k][j] * half : 0) + kStepClearance + kRoundingPixels;
        // Bit i stands for the step from i to i + 1, so the stepped joint is placed at i + 0.5.
        const double offset[3] = {j == 0 ? 0.5 : 0.0, j == 1 ? 0.5 : 0.0, j == 2 ? 0.5 : 0.0};
        for (int i1 = first_i1; i1 < end_i1; ++i1) {
            uint64_t* rows = &planes_[j][std::size_t(i1) * std::size_t(n_) * words_];
            const double a1 = (i1 + offset[0]) * step_;
            const double r1 = degrees_to_radians(a1);
            const WorldPoint elbow{l1 * std::cos(r1), l1 * std::sin(r1)};
            bool link1_free = true;
            for (const WorldBox& b : boxes)
                link1_free = link1_free && segment_box_distance({0, 0}, elbow, b) >= margin[0];
            if (!link1_free) continue;  // the rows stay empty
            // Boxes that links 2 and 3 can come near from this elbow.
            near.clear();
            // No point of links 2 and 3 lies farther than l2 + l3 from the elbow, so a box beyond
            // this distance cannot come within either margin, whatever i2 and i3 are.
            const double around = l2 + l3 + std::max(margin[1], margin[2]);
            for (std::size_t b = 0; b < boxes.size(); ++b)
                if (point_box_distance(elbow, boxes[b]) <= around) near.push_back(b);
            const double c1 = std::cos(r1);
            const double s1 = std::sin(r1);
            for (int i2 = 0; i2 < n_; ++i2) {
                uint64_t* row = rows + std::size_t(i2) * words_;
                const double a12 = a1 + (i2 + offset[1]) * step_;
                // The tables advance by half steps, so i2 sits at 2 * i2, and its middle pose one
                // further. The largest index, 2 * n_ - 1, is their last entry.
                const std::size_t half_steps = std::size_t(2 * i2 + (j == 1 ? 1 : 0));
                const double c12 = c1 * step_cos[half_steps] - s1 * step_sin[half_steps];
                const double s12 = s1 * step_cos[half_steps] + c1 * step_sin[half_steps];
                const WorldPoint wrist{elbow.x + l2 * c12, elbow.y + l2 * s12};
                bool free = true;
                for (std::size_t b : near) free = free && segment_box_distance(elbow, wrist, boxes[b]) >= margin[1];
                if (!free) continue;
                // Links 1 and 2 keep their margins here, so every i3 starts as free and the boxes
                // then take their arcs away.
                set_bits(row, 0, n_ - 1, true);
                const double base = a12 + offset[2] * step_;  // link 3's direction at i3 = 0, degrees
                for (std::size_t b : near) {
                    const std::optional<DirectionArc> arc = directions_near_box(wrist, l3, boxes[b], margin[2]);
                    if (!arc) continue;
                    if (arc->high - arc->low >= kTurn) {
                        set_bits(row, 0, n_ - 1, false);
                        break;
                    }
                    // The i3 whose direction degrees_to_radians(base + i3 * step) lies in the arc, a
                    // whole turn of true radians either way.
                    const double lowest = degrees_to_radians(base);
                    // The arc may be given a whole number of turns away from the row's directions,
                    // which run from base to base + 360, so each shift that could overlap them is
                    // tried. With n = 360, base 350.5 and an arc of 10 to 20 degrees, t runs from
                    // 0 to 2: t = 1 moves the arc to 370..380, or 19.5..29.5 in steps, and clears
                    // bits 20 to 29; t = 0 and t = 2 fall outside the row.
                    const int first_turn = int(std::floor((lowest - arc->high) / kTurn));
                    const int last_turn = int(std::ceil((degrees_to_radians(base + 360) - arc->low) / kTurn));
                    for (int t = first_turn; t <= last_turn; ++t) {
                        const double from = (radians_to_degrees(arc->low + t * kTurn) - base) / step_;
                        const double to = (radians_to_degrees(arc->high + t * kTurn) - base) / step_;
                        // Rounding inwards picks the whole i3 within the arc, and clamping cuts it
                        // to the row; an arc that misses the row leaves k0 > k1.
                        const int k0 = int(std::max(0.0, std::ceil(from)));
                        const int k1 = int(std::min(double(n_ - 1), std::floor(to)));
                        if (k0 <= k1) set_bits(row, k0, k1, false);
                    }
                }
            }
        }
    }
}

bool FreeSpaceMap::touched(LatticeNode node) const {
    for (int j = 0; j < 3; ++j)
        if (step_free(node, j) || step_down_free(node, j)) return true;
    return false;
}

// Splits each row into runs of i3, then joins runs that are linked by steps along joints 1 and 2
// or round the turn of joint 3. Working on runs rather than nodes keeps the union-find small.
void FreeSpaceMap::find_components() {
    const std::size_t rows = std::size_t(n_) * std::size_t(n_);
    row_first_run_.assign(rows + 1, 0);
    run_first_.clear();
    run_last_.clear();
    std::vector<uint64_t> active(words_);
    std::vector<uint64_t> covered(words_);
    // Runs: nodes along joint 3 joined by free steps up joint 3, and nodes
    // that only steps along joints 1 and 2 touch, each alone.
    for (std::size_t r = 0; r < rows; ++r) {
        // Row r owns the runs from row_first_run_[r] up to row_first_run_[r + 1]; an empty row has
        // both equal.
        row_first_run_[r] = uint32_t(run_first_.size());
        const int i1 = int(r / std::size_t(n_));
        const int i2 = int(r % std::size_t(n_));
        const uint64_t* up3 = &planes_[2][r * words_];
        const uint64_t* up1 = &planes_[0][r * words_];
        const uint64_t* up2 = &planes_[1][r * words_];
        // The rows one step below along joints 1 and 2, round the turn: their set bits are steps
        // that end at this row's nodes. Without them a node that is merely stepped into would have
        // no run.
        const uint64_t* from1 =
            &planes_[0][(std::size_t((i1 + n_ - 1) % n_) * std::size_t(n_) + std::size_t(i2)) * words_];
        const uint64_t* from2 =
            &planes_[1][(std::size_t(i1) * std::size_t(n_) + std::size_t((i2 + n_ - 1) % n_)) * words_];
        std::fill(covered.begin(), covered.end(), 0);
        for (std::size_t w = 0; w < words_; ++w) active[w] = up1[w] | up2[w] | from1[w] | from2[w];
        int k = next_set(up3, 0, n_);
        while (k < n_) {
            const int end = next_clear(up3, k, n_);  // steps k .. end-1 join nodes k .. end
            // Steps 5, 6 and 7 give end = 8 and the run 5..8. When the step from node n_ - 1 is
            // free, end is n_, which is no node of the row; that link to node 0 is joined further
            // down.
            const int last = std::min(end, n_ - 1);
            set_bits(covered.data(), k, last, true);
            k = next_set(up3, end, n_);
        }
        // The step up from the last node reaches node 0, which starts a run
        // of its own unless a step up from it does.
        if (bit(up3, n_ - 1)) active[0] |= 1;
        for (std::size_t w = 0; w < words_; ++w) active[w] &= ~covered[w];
        // Merge the joined runs and the lone nodes in order of i3.
        int a = next_set(active.data(), 0, n_);
        k = next_set(up3, 0, n_);
        // Runs must be stored in ascending i3, as run_at and component search them by bisection. A
        // finished list stands at n_, so the other one is taken until it ends too.
        while (a < n_ || k < n_) {
            if (a < k) {
                run_first_.push_back(uint16_t(a));
                run_last_.push_back(uint16_t(a));
                a = next_set(active.data(), a + 1, n_);
            } else {
                const int end = next_clear(up3, k, n_);
                run_first_.push_back(uint16_t(k));
                run_last_.push_back(uint16_t(std::min(end, n_ - 1)));
                k = next_set(up3, end, n_);
            }
        }
    }
    row_first_run_[rows] = uint32_t(run_first_.size());

    UnionFind sets;
    sets.parent.resize(run_first_.size());
    std::iota(sets.parent.begin(), sets.parent.end(), 0u);
    // Finds the last run that starts at or before i3. It does not check that the run reaches i3,
    // so it must be asked just for nodes that a free step touches.
    auto run_at = [&](std::size_t row, int i3) {
        const auto first = run_first_.begin() + row_first_run_[row];
        const auto end = run_first_.begin() + row_first_run_[row + 1];
        auto it = std::upper_bound(first, end, uint16_t(i3));
        return uint32_t((it - run_first_.begin()) - 1);
    };
    for (std::size_t r = 0; r < rows; ++r) {
        const int i1 = int(r / std::size_t(n_));
        const int i2 = int(r % std::size_t(n_));
        // The run through the last node goes on at node 0.
        if (bit(&planes_[2][r * words_], n_ - 1) && row_first_run_[r + 1] > row_first_run_[r])
            sets.join(run_at(r, n_ - 1), run_at(r, 0));
        const std::size_t next_rows[2] = {std::size_t((i1 + 1) % n_) * std::size_t(n_) + std::size_t(i2),
                                          std::size_t(i1) * std::size_t(n_) + std::size_t((i2 + 1) % n_)};
        for (int j = 0; j < 2; ++j) {
            const uint64_t* up = &planes_[j][r * words_];
            const std::size_t other = next_rows[j];
            int k = next_set(up, 0, n_);
            while (k < n_) {
                const int end = next_clear(up, k, n_);
                // Nodes k .. end-1 step to the same i3 of the other row: join
                // each pair of runs that meet there.
                for (int i3 = k; i3 < end;) {
                    const uint32_t here = run_at(r, i3);
                    const uint32_t there = run_at(other, i3);
                    sets.join(here, there);
                    // Both runs go on together up to the nearer end, so one join covers that
                    // stretch. If they are 3..10 and 3..5, the next pair is looked up at i3 = 6.
                    const int stop = std::min(run_last_[here], run_last_[there]);
                    i3 = stop + 1;
                }
                k = next_set(up, end, n_);
            }
        }
    }
    run_component_.resize(run_first_.size());
    // The roots are final once all joins are done. Two runs are connected exactly when these
    // numbers are equal.
    for (std::size_t i = 0; i < run_first_.size(); ++i) run_component_[i] = sets.find(uint32_t(i));
}

// Bisects the row's runs for the one holding i3. With runs 5..8 and 12..12, i3 = 10 finds 5..8,
// which ends too early, so the node has no component; i3 = 3 comes before the first run and has
// none either.
uint32_t FreeSpaceMap::component(LatticeNode node) const {
    const std::size_t row = node / LatticeNode(n_);
    const int i3 = int(node % LatticeNode(n_));
    const auto first = run_first_.begin() + row_first_run_[row];
    const auto end = run_first_.begin() + row_first_run_[row + 1];
    auto it = std::upper_bound(first, end, uint16_t(i3));
    if (it == first) return kNoComponent;
    const std::size_t run = std::size_t(it - run_first_.begin()) - 1;
    if (run_last_[run] < i3) return kNoComponent;
    return run_component_[run];
}

// Adds up the elements in use; spare vector capacity and the stored obstacles are not counted.
std::size_t FreeSpaceMap::bytes() const {
    std::size_t total = 0;
    for (const auto& plane : planes_) total += plane.size() * sizeof(uint64_t);
    for (const auto& pairs : pair_steps_) total += pairs.size();
    total += row_first_run_.size() * sizeof(uint32_t) + run_first_.size() * sizeof(uint16_t) * 2 +
             run_component_.size() * sizeof(uint32_t);
    return total;
}
