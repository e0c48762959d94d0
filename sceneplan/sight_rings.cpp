#include "sceneplan/sight_rings.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Directions run over (-2, 2] (see SightRings::directionOf): a whole turn.
constexpr double kHalfTurn = 2;
// Ranges are shrunk by this much at each end, so that rounding never shuts a
// direction that is open.
constexpr double kSlack = 1e-9;

double directionTo(Position from, Position to) {
    return SightRings::directionOf(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y);
}

}  // namespace

SightRings::SightRings(const ObstacleGrid& grid, const std::vector<Position>& points, int32_t width, int32_t height)
    : grid_(grid), width_(width), height_(height) {
    const std::size_t cells = static_cast<std::size_t>(grid.columns()) * grid.rows();
    auto cellOf = [&](Position p) {
        return static_cast<std::size_t>(grid.rowOf(p.y)) * grid.columns() + grid.columnOf(p.x);
    };
    firstInCell_.assign(cells + 1, 0);
    for (const Position& p : points) ++firstInCell_[cellOf(p) + 1];
    for (std::size_t c = 0; c < cells; ++c) firstInCell_[c + 1] += firstInCell_[c];
    points_.resize(points.size());
    std::vector<uint32_t> filled(firstInCell_.begin(), firstInCell_.end() - 1);
    for (uint32_t k = 0; k < points.size(); ++k) points_[filled[cellOf(points[k])]++] = k;
    metAt_.assign(grid.obstacles().size(), 0);
}

double SightRings::directionOf(double dx, double dy) {
    const double slope = dy / (std::abs(dx) + std::abs(dy));  // -1 .. 1 on the right half
    if (dx >= 0) return slope;
    return dy >= 0 ? kHalfTurn - slope : -kHalfTurn - slope;
}

// Adds the open range (lo, hi) of directions, hi above lo by less than a
// whole turn, less the slack; one across the back direction is kept as two,
// each reaching past it.
void SightRings::shut(std::vector<std::pair<double, double>>& ranges, double lo, double hi) {
    lo += kSlack;
    hi -= kSlack;
    if (lo >= hi) return;
    if (hi > kHalfTurn) {
        unite(ranges, {-kHalfTurn - 1, hi - 2 * kHalfTurn});
        hi = kHalfTurn + 1;
    }
    unite(ranges, {lo, hi});
}

// Directions strictly between the obstacle's outermost corners as seen from
// `from` (which is never inside it), added to the union in `ranges`.
void SightRings::addShut(Position from, const Obstacle& o, std::vector<std::pair<double, double>>& ranges) {
    // Outside a rectangle, the two corners that bound its view follow from
    // where `from` lies against its sides: left, within or right, and above,
    // within or below.
    const int column = from.x <= o.left ? 0 : from.x >= o.right ? 2 : 1;
    const int row = from.y <= o.top ? 0 : from.y >= o.bottom ? 2 : 1;
    const Position tl{o.left, o.top}, tr{o.right, o.top}, bl{o.left, o.bottom}, br{o.right, o.bottom};
    const Position bounds[3][3][2] = {
        {{tr, bl}, {tl, tr}, {tl, br}}, {{tl, bl}, {tl, tl}, {tr, br}}, {{tl, br}, {bl, br}, {tr, bl}}};
    Position p = bounds[row][column][0], q = bounds[row][column][1];
    const int64_t turn = (static_cast<int64_t>(p.x) - from.x) * (static_cast<int64_t>(q.y) - from.y) -
                         (static_cast<int64_t>(p.y) - from.y) * (static_cast<int64_t>(q.x) - from.x);
    if (turn != 0) {
        // The obstacle lies in the turn from one bounding corner to the other.
        if (turn < 0) std::swap(p, q);
        const double lo = directionTo(from, p);
        double hi = directionTo(from, q);
        if (hi < lo) hi += 2 * kHalfTurn;
        shut(ranges, lo, hi);
        return;
    }
    // On the line of a side, within it: the half turn towards the obstacle.
    if (row == 0 && column == 1) shut(ranges, 0, kHalfTurn);      // below
    if (row == 2 && column == 1) shut(ranges, -kHalfTurn, 0);     // above
    if (row == 1 && column == 0) shut(ranges, -1, 1);             // to the right
    if (row == 1 && column == 2) shut(ranges, 1, 1 + kHalfTurn);  // to the left
}

// Adds an open range to a sorted list of disjoint open ranges; those it
// overlaps become one with it.
void SightRings::unite(std::vector<std::pair<double, double>>& ranges, std::pair<double, double> range) {
    std::size_t first = 0;
    while (first < ranges.size() && ranges[first].second <= range.first) ++first;
    std::size_t end = first;
    for (; end < ranges.size() && ranges[end].first < range.second; ++end) {
        range.first = std::min(range.first, ranges[end].first);
        range.second = std::max(range.second, ranges[end].second);
    }
    const auto at = ranges.begin() + static_cast<std::ptrdiff_t>(first);
    ranges.erase(at, ranges.begin() + static_cast<std::ptrdiff_t>(end));
    ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(first), range);
}

// The distance from p to the grid cell (c, r), less a little, so that
// rounding never makes it more than the distance to a point in the cell.
double SightRings::distanceToCell(Position p, int32_t c, int32_t r) const {
    const double left = c * grid_.cellWidth(), right = left + grid_.cellWidth();
    const double top = r * grid_.cellHeight(), bottom = top + grid_.cellHeight();
    const double dx = std::max({left - p.x, 0.0, p.x - right}), dy = std::max({top - p.y, 0.0, p.y - bottom});
    return std::sqrt(dx * dx + dy * dy) - 1e-6;
}

// Beyond `radius` there is no point in the directions that leave the
// workspace within that distance: those within the angle whose cosine is
// distance / radius of the way straight out.
void SightRings::addBorder(Position from, double radius) {
    const double sides[] = {static_cast<double>(width_ - from.x),
                            static_cast<double>(height_ - from.y),
                            static_cast<double>(from.x),
                            static_cast<double>(from.y)};
    for (int side = 0; side < 4; ++side) {
        if (radius <= sides[side]) continue;
        const double along = sides[side] / radius, across = std::sqrt(1 - along * along);
        // Straight out to the right, down, left, up; the range from the
        // way out turned back by the angle to it turned on by the angle.
        switch (side) {
        case 0:
            shut(ranges_, directionOf(along, -across), directionOf(along, across));
            break;
        case 1:
            shut(ranges_, directionOf(across, along), directionOf(-across, along));
            break;
        case 2:
            shut(ranges_, directionOf(-along, across), directionOf(-along, -across) + 2 * kHalfTurn);
            break;
        default:
            shut(ranges_, directionOf(-across, -along), directionOf(across, -along));
            break;
        }
    }
}

// True when every direction lies strictly inside some shut range (ranges_ is
// a sorted union).
bool SightRings::allShut() {
    double reached = -kHalfTurn;  // every direction below is shut; this one not yet
    for (const auto& [lo, hi] : ranges_) {
        if (lo >= reached) return false;
        reached = std::max(reached, hi);
        if (reached > kHalfTurn) return true;
    }
    return false;
}

void SightRings::around(Position from, const std::vector<std::pair<double, double>>& shut, Position target,
                        double budget, std::vector<uint32_t>& out) {
    out.clear();
    if (++walk_ == 0) {
        std::fill(metAt_.begin(), metAt_.end(), 0);
        walk_ = 1;
    }
    pending_.clear();
    shutByObstacles_.clear();
    const int32_t column = grid_.columnOf(from.x), row = grid_.rowOf(from.y);
    const int32_t rings = std::max({column, grid_.columns() - 1 - column, row, grid_.rows() - 1 - row});
    const double step = std::min(grid_.cellWidth(), grid_.cellHeight());
    // A point at r from `from` is at least r - |from target| from the target,
    // so none beyond this is of use.
    const double reach = (budget + distanceBetween(from, target)) / 2;
    const Obstacle* obstacles = grid_.obstacles().data();
    auto visitCell = [&](int32_t c, int32_t r) {
        if (c < 0 || c >= grid_.columns() || r < 0 || r >= grid_.rows()) return;
        const std::size_t cell = static_cast<std::size_t>(r) * grid_.columns() + c;
        if (firstInCell_[cell] != firstInCell_[cell + 1] &&
            distanceToCell(from, c, r) + distanceToCell(target, c, r) < budget)
            out.insert(out.end(), points_.begin() + firstInCell_[cell], points_.begin() + firstInCell_[cell + 1]);
        for (const uint32_t* k = grid_.firstIn(c, r); k != grid_.endIn(c, r); ++k) {
            if (metAt_[*k] == walk_) continue;
            metAt_[*k] = walk_;
            const Obstacle& o = obstacles[*k];
            const double dx = std::max(std::abs(o.left - from.x), std::abs(o.right - from.x));
            const double dy = std::max(std::abs(o.top - from.y), std::abs(o.bottom - from.y));
            pending_.push_back({dx * dx + dy * dy, *k});
            std::push_heap(pending_.begin(), pending_.end(), std::greater<>());
        }
    };
    for (int32_t ring = 0; ring <= rings; ++ring) {
        if (ring == 0) {
            visitCell(column, row);
        } else {
            for (int32_t c = column - ring; c <= column + ring; ++c) {
                visitCell(c, row - ring);
                visitCell(c, row + ring);
            }
            for (int32_t r = row - ring + 1; r <= row + ring - 1; ++r) {
                visitCell(column - ring, r);
                visitCell(column + ring, r);
            }
        }
        // Every point not yet handed out lies farther than this.
        const double beyond = ring * step;
        if (beyond >= reach) return;
        while (!pending_.empty() && pending_.front().first <= beyond * beyond) {
            addShut(from, obstacles[pending_.front().second], shutByObstacles_);
            std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
            pending_.pop_back();
        }
        // All of them as one sorted union.
        ranges_ = shutByObstacles_;
        for (const auto& range : shut) unite(ranges_, range);
        addBorder(from, beyond);
        if (allShut()) return;
    }
}
