#include "sceneplan/route_funnel.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

struct CellVisit {
    int32_t slab;
    int32_t cell;
    std::size_t enter;  // the waypoint where the visit begins
    std::size_t leave;  // and where it ends
};

// A vertical side crossed towards +x (left end the top) or -x (left end the
// bottom), or a fixed bend when both ends are one point.
struct Portal {
    Position left;
    Position right;
};

// The cell that holds the leg a-b, or none when the leg runs along a line.
std::optional<std::pair<int32_t, int32_t>> cellOfLeg(const CellColumns& columns, Position a, Position b) {
    if (a.x == b.x && lineAt(columns, a.x) >= 0) return std::nullopt;
    const int32_t lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    const auto after = std::upper_bound(columns.xs.begin(), columns.xs.end(), lo);
    if (after == columns.xs.begin() || after == columns.xs.end() || *after < hi) return std::pair{-1, -1};
    const auto slab = static_cast<int32_t>(after - columns.xs.begin()) - 1;
    const int32_t cell = intervalHolding(columns.cells[slab], std::min(a.y, b.y));
    if (cell < 0 || columns.cells[slab][cell].bottom < std::max(a.y, b.y)) return std::pair{-1, -1};
    return std::pair{slab, cell};
}

// The cells the route runs through, in order; false when a leg lies in none.
bool cellsAlong(const CellColumns& columns, const std::vector<Position>& route, std::vector<CellVisit>& visits) {
    for (std::size_t k = 1; k < route.size(); ++k) {
        const auto cell = cellOfLeg(columns, route[k - 1], route[k]);
        if (!cell) continue;
        if (cell->first < 0) return false;
        if (!visits.empty() && visits.back().slab == cell->first && visits.back().cell == cell->second)
            visits.back().leave = k;
        else
            visits.push_back({cell->first, cell->second, k - 1, k});
    }
    return true;
}

int64_t cross(Position o, Position a, Position b) {
    return (static_cast<int64_t>(a.x) - o.x) * (static_cast<int64_t>(b.y) - o.y) -
           (static_cast<int64_t>(a.y) - o.y) * (static_cast<int64_t>(b.x) - o.x);
}

void fixAt(std::vector<Portal>& portals, Position p) { portals.push_back({p, p}); }

// From a point on the line x into (or out of) a cell whose side lies on x:
// the nearest point of that side, a fixed bend.
void enterSide(std::vector<Portal>& portals, const Interval& side, Position p) {
    fixAt(portals, {p.x, std::clamp(p.y, side.top, side.bottom)});
}

// The way from cell visit c to cell visit d over their common line x: a
// portal where their sides overlap and the cells lie on either side of x,
// else the nearest ends of the two sides as fixed bends.
bool joinCells(const CellColumns& columns, const CellVisit& c, const CellVisit& d, int32_t x,
               std::vector<Portal>& portals) {
    auto sideOf = [&](const CellVisit& v) { return columns.xs[v.slab] == x || columns.xs[v.slab + 1] == x; };
    if (!sideOf(c) || !sideOf(d)) return false;
    const Interval a = columns.cells[c.slab][c.cell], b = columns.cells[d.slab][d.cell];
    const int32_t top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    if (c.slab != d.slab && top < bottom) {
        const bool rightwards = d.slab > c.slab;
        portals.push_back(rightwards ? Portal{{x, top}, {x, bottom}} : Portal{{x, bottom}, {x, top}});
    } else if (c.slab != d.slab && top == bottom) {
        fixAt(portals, {x, top});
    } else if (a.bottom < b.top) {
        fixAt(portals, {x, a.bottom});
        fixAt(portals, {x, b.top});
    } else {
        fixAt(portals, {x, a.top});
        fixAt(portals, {x, b.bottom});
    }
    return true;
}

// The shortest line from portals[0] (a point) through every portal to the
// last (a point): each new portal end narrows the funnel from the apex, and
// an end that would cross the other side makes that side's end the next bend.
void funnel(const std::vector<Portal>& portals, std::vector<Position>& out) {
    Position apex = portals.front().left, left = apex, right = apex;
    std::size_t apexAt = 0, leftAt = 0, rightAt = 0;
    auto bendAt = [&](Position p, std::size_t at, std::size_t& i) {
        out.push_back(p);
        apex = left = right = p;
        apexAt = leftAt = rightAt = at;
        i = at;
    };
    for (std::size_t i = 1; i < portals.size(); ++i) {
        const Position l = portals[i].left, r = portals[i].right;
        if (cross(apex, r, right) >= 0) {
            if (apex == right || cross(apex, left, r) > 0) {
                right = r;
                rightAt = i;
            } else {
                bendAt(left, leftAt, i);
                continue;
            }
        }
        if (cross(apex, left, l) >= 0) {
            if (apex == left || cross(apex, l, right) > 0) {
                left = l;
                leftAt = i;
            } else {
                bendAt(right, rightAt, i);
                continue;
            }
        }
    }
    out.push_back(portals.back().left);
}

}  // namespace

std::vector<Position> pullRouteTaut(const CellColumns& columns, const std::vector<Position>& route) {
    if (route.size() < 3) return route;
    std::vector<CellVisit> visits;
    if (!cellsAlong(columns, route, visits)) return route;
    // No cell at all: the route runs along one stretch of one line.
    if (visits.empty()) return {route.front(), route.back()};

    std::vector<Portal> portals;
    fixAt(portals, route.front());
    auto sideOn = [&](const CellVisit& v, Position p) {
        return columns.xs[v.slab] == p.x || columns.xs[v.slab + 1] == p.x;
    };
    const Interval first = columns.cells[visits.front().slab][visits.front().cell];
    if (visits.front().enter > 0) {
        if (!sideOn(visits.front(), route.front())) return route;
        enterSide(portals, first, route.front());
    }
    for (std::size_t k = 1; k < visits.size(); ++k) {
        const int32_t x = route[visits[k - 1].leave].x;
        if (route[visits[k].enter].x != x || !joinCells(columns, visits[k - 1], visits[k], x, portals)) return route;
    }
    const Interval last = columns.cells[visits.back().slab][visits.back().cell];
    if (visits.back().leave + 1 < route.size()) {
        if (!sideOn(visits.back(), route.back())) return route;
        enterSide(portals, last, route.back());
    }
    fixAt(portals, route.back());

    // Fixed bends split the way into funnels of their own.
    std::vector<Position> taut{route.front()};
    std::size_t from = 0;
    for (std::size_t k = 1; k < portals.size(); ++k) {
        if (portals[k].left != portals[k].right) continue;
        std::vector<Portal> leg(portals.begin() + static_cast<std::ptrdiff_t>(from),
                                portals.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        funnel(leg, taut);
        from = k;
    }
    taut.erase(std::unique(taut.begin(), taut.end()), taut.end());
    if (taut.size() == 1) taut.push_back(taut.front());
    return taut;
}
