#include "planner/sight_rings.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Ranges are shrunk by this much at each end, so that rounding never shuts a
// direction that is open.
constexpr double kSlack = 1e-9;

double angleOf(Position from, double x, double y) { return std::atan2(y - from.y, x - from.x); }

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
    double lo = 0, hi = 0;
    if (turn != 0) {
        // The obstacle lies in the turn from one bounding corner to the other.
        if (turn < 0) std::swap(p, q);
        lo = angleOf(from, p.x, p.y);
        hi = angleOf(from, q.x, q.y);
        if (hi < lo) hi += 2 * kPi;
    } else {
        // On a side's line, or inside (never asked): the half plane towards
        // the middle, from every corner's angle about it.
        const double towards = angleOf(from, (o.left + o.right) / 2.0, (o.top + o.bottom) / 2.0);
        lo = kPi, hi = -kPi;
        for (const Position c : {tl, tr, bl, br}) {
            if (c == from) continue;
            const double off = std::remainder(angleOf(from, c.x, c.y) - towards, 2 * kPi);
            lo = std::min(lo, off);
            hi = std::max(hi, off);
        }
        lo += towards;
        hi += towards;
    }
    lo += kSlack;
    hi -= kSlack;
    if (lo >= hi) return;
    // A range across the back direction is kept as two, each reaching past it.
    if (lo < -kPi) {
        unite(ranges, {lo + 2 * kPi, kPi + 1});
        lo = -kPi - 1;
    } else if (hi > kPi) {
        unite(ranges, {-kPi - 1, hi - 2 * kPi});
        hi = kPi + 1;
    }
    unite(ranges, {lo, hi});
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
// workspace within that distance.
void SightRings::addBorder(Position from, double radius) {
    const struct {
        double distance;
        double outwards;
    } sides[] = {{static_cast<double>(from.x), kPi},
                 {static_cast<double>(width_ - from.x), 0},
                 {static_cast<double>(from.y), -kPi / 2},
                 {static_cast<double>(height_ - from.y), kPi / 2}};
    for (const auto& side : sides) {
        if (radius <= side.distance) continue;
        const double half = std::acos(side.distance / radius) - kSlack;
        if (half <= 0) continue;
        const double lo = side.outwards - half, hi = side.outwards + half;
        if (side.outwards == kPi) {
            ranges_.push_back({lo, kPi + 1});
            ranges_.push_back({-kPi - 1, hi - 2 * kPi});
        } else {
            ranges_.push_back({lo, hi});
        }
    }
}

// True when every direction lies strictly inside some shut range.
bool SightRings::allShut() {
    std::sort(ranges_.begin(), ranges_.end());
    double reached = -kPi;  // every direction below is shut; this one not yet
    for (const auto& [lo, hi] : ranges_) {
        if (lo >= reached) return false;
        reached = std::max(reached, hi);
        if (reached > kPi) return true;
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
        ranges_ = shutByObstacles_;
        ranges_.insert(ranges_.end(), shut.begin(), shut.end());
        addBorder(from, beyond);
        if (allShut()) return;
    }
}
