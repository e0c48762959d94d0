#include "sceneplan/corridor_search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace {

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// A way into a cell from a point on one of its lines: the cell, and where
// the way reaches the cell's side.
struct Entry {
    uint32_t cell;
    Position at;
};

class CorridorSearch {
public:
    CorridorSearch(const CellColumns& columns, Position goal) : columns_(columns), goal_(goal) {
        first_.assign(columns.cells.size() + 1, 0);
        for (std::size_t s = 0; s < columns.cells.size(); ++s)
            first_[s + 1] = first_[s] + static_cast<uint32_t>(columns.cells[s].size());
        slabOf_.resize(first_.back());
        for (std::size_t s = 0; s < columns.cells.size(); ++s)
            std::fill(slabOf_.begin() + first_[s], slabOf_.begin() + first_[s + 1], static_cast<uint32_t>(s));
    }

    // The cells a point lies in (closed), or when it lies on a line in a gap
    // between cells, the nearest cells along its stretch of that line.
    std::vector<Entry> entriesAt(Position p) const {
        std::vector<Entry> entries;
        const int32_t line = lineAt(columns_, p.x);
        if (line < 0) {
            const auto after = std::upper_bound(columns_.xs.begin(), columns_.xs.end(), p.x);
            if (after == columns_.xs.begin() || after == columns_.xs.end()) return entries;
            const auto slab = static_cast<uint32_t>(after - columns_.xs.begin()) - 1;
            const int32_t k = intervalHolding(columns_.cells[slab], p.y);
            if (k >= 0) entries.push_back({first_[slab] + static_cast<uint32_t>(k), p});
            return entries;
        }
        const int32_t stretch = intervalHolding(columns_.stretches[line], p.y);
        if (stretch < 0) return entries;
        for (int32_t slab : {line - 1, line}) {
            if (slab < 0 || slab >= static_cast<int32_t>(columns_.cells.size())) continue;
            const std::vector<Interval>& cells = columns_.cells[slab];
            const auto below = static_cast<std::size_t>(
                std::lower_bound(
                    cells.begin(), cells.end(), p.y, [](const Interval& c, int32_t y) { return c.bottom < y; }) -
                cells.begin());
            if (below < cells.size() && cells[below].top <= p.y) {
                entries.push_back({first_[slab] + static_cast<uint32_t>(below), p});
                continue;
            }
            auto along = [&](std::size_t k, int32_t y) {
                if (intervalHolding(columns_.stretches[line], y) == stretch)
                    entries.push_back({first_[slab] + static_cast<uint32_t>(k), {p.x, y}});
            };
            if (below > 0) along(below - 1, cells[below - 1].bottom);
            if (below < cells.size()) along(below, cells[below].top);
        }
        return entries;
    }

    std::vector<Position> run(Position start) {
        const std::size_t count = slabOf_.size();
        distance_.assign(count, std::numeric_limits<double>::infinity());
        at_.assign(count, {});
        bend_.assign(count, {});
        parent_.assign(count, kNone);
        closed_.assign(count, 0);
        // The goal's own cells, and from where in each the goal is reached.
        std::vector<std::pair<uint32_t, Position>> goalCells;
        for (const Entry& e : entriesAt(goal_)) goalCells.push_back({e.cell, e.at});
        std::sort(goalCells.begin(), goalCells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const Entry& e : entriesAt(start)) {
            const double d = distanceBetween(start, e.at);
            if (d < distance_[e.cell]) {
                distance_[e.cell] = d;
                at_[e.cell] = bend_[e.cell] = e.at;
                open_.push({d + distanceBetween(e.at, goal_), e.cell});
            }
        }
        const auto goalState = static_cast<uint32_t>(count);
        double goalDistance = std::numeric_limits<double>::infinity();
        uint32_t goalParent = kNone;
        Position goalBend{};
        while (!open_.empty()) {
            const uint32_t u = open_.top().second;
            open_.pop();
            if (u == goalState) break;
            if (closed_[u]) continue;
            closed_[u] = 1;
            const auto g = std::equal_range(
                goalCells.begin(), goalCells.end(), std::pair{u, Position{}}, [](const auto& a, const auto& b) {
                    return a.first < b.first;
                });
            for (auto it = g.first; it != g.second; ++it) {
                const double through =
                    distance_[u] + distanceBetween(at_[u], it->second) + distanceBetween(it->second, goal_);
                if (through < goalDistance) {
                    goalDistance = through;
                    goalParent = u;
                    goalBend = it->second;
                    open_.push({through, goalState});
                }
            }
            expand(u);
        }
        std::vector<Position> route;
        if (goalParent == kNone) return route;
        route.push_back(goal_);
        route.push_back(goalBend);
        for (uint32_t u = goalParent; u != kNone; u = parent_[u]) {
            route.push_back(at_[u]);
            route.push_back(bend_[u]);
        }
        route.push_back(start);
        std::reverse(route.begin(), route.end());
        route.erase(std::unique(route.begin(), route.end()), route.end());
        if (route.size() == 1) route.push_back(route.front());
        return route;
    }

private:
    void relax(uint32_t from, uint32_t to, Position bend, Position at) {
        if (closed_[to]) return;
        const double through = distance_[from] + distanceBetween(at_[from], bend) + distanceBetween(bend, at);
        if (through >= distance_[to]) return;
        distance_[to] = through;
        at_[to] = at;
        bend_[to] = bend;
        parent_[to] = from;
        open_.push({through + distanceBetween(at, goal_), to});
    }

    // From cell u over each of its two lines: into the cells across whose
    // sides overlap its own, at the point nearest the line towards the goal;
    // and along the line to the nearest cells above and below on either side
    // that share its stretch but no piece of side.
    void expand(uint32_t u) {
        const uint32_t slab = slabOf_[u];
        const uint32_t k = u - first_[slab];
        const Interval cell = columns_.cells[slab][k];
        const Position p = at_[u];
        for (const uint32_t line : {slab, slab + 1}) {
            const int32_t x = columns_.xs[line];
            const std::vector<Interval>& stretches = columns_.stretches[line];
            const int32_t stretch = intervalHolding(stretches, cell.top);
            // Where the straight way from p to the goal meets the line, if it
            // does; else p's own height.
            double towards = p.y;
            if ((goal_.x - p.x) != 0 && ((x - p.x) >= 0) == ((goal_.x - p.x) >= 0) &&
                std::abs(x - p.x) <= std::abs(goal_.x - p.x))
                towards = p.y + (static_cast<double>(goal_.y) - p.y) * (x - p.x) / (goal_.x - p.x);
            const auto wanted = static_cast<int32_t>(std::lround(towards));
            auto alongTo = [&](uint32_t otherSlab, std::size_t j) {
                const Interval& other = columns_.cells[otherSlab][j];
                if (intervalHolding(stretches, other.top) != stretch) return;
                const Position at{x, std::clamp(p.y, other.top, other.bottom)};
                relax(
                    u, first_[otherSlab] + static_cast<uint32_t>(j), {x, std::clamp(at.y, cell.top, cell.bottom)}, at);
            };
            if (k > 0) alongTo(slab, k - 1);
            if (k + 1 < columns_.cells[slab].size()) alongTo(slab, k + 1);
            const bool left = line == slab;
            if (left ? slab == 0 : slab + 1 >= columns_.cells.size()) continue;
            const uint32_t across = left ? slab - 1 : slab + 1;
            const std::vector<Interval>& cells = columns_.cells[across];
            const auto j0 = static_cast<std::size_t>(
                std::lower_bound(
                    cells.begin(), cells.end(), cell.top, [](const Interval& c, int32_t y) { return c.bottom < y; }) -
                cells.begin());
            std::size_t j = j0;
            for (; j < cells.size() && cells[j].top <= cell.bottom; ++j) {
                const int32_t top = std::max(cell.top, cells[j].top), bottom = std::min(cell.bottom, cells[j].bottom);
                const Position at{x, std::clamp(wanted, top, bottom)};
                relax(u, first_[across] + static_cast<uint32_t>(j), at, at);
            }
            if (j0 > 0) alongTo(across, j0 - 1);
            if (j < cells.size()) alongTo(across, j);
        }
    }

    const CellColumns& columns_;
    Position goal_;
    std::vector<uint32_t> first_;   // per slab, its first cell's number
    std::vector<uint32_t> slabOf_;  // per cell
    std::vector<double> distance_;
    std::vector<Position> at_;    // where the way enters the cell
    std::vector<Position> bend_;  // on the previous cell's side, where the way turns along a line (else at_)
    std::vector<uint32_t> parent_;
    std::vector<char> closed_;
    using Queued = std::pair<double, uint32_t>;  // distance + estimate, cell (or the goal)
    std::priority_queue<Queued, std::vector<Queued>, std::greater<Queued>> open_;
};

}  // namespace

std::vector<Position> corridorRoute(const CellColumns& columns, Position start, Position goal) {
    if (start == goal) return {start, goal};
    // On one free stretch of one line: straight along it.
    const int32_t line = lineAt(columns, start.x);
    if (line >= 0 && start.x == goal.x) {
        const int32_t stretch = intervalHolding(columns.stretches[line], start.y);
        if (stretch >= 0 && stretch == intervalHolding(columns.stretches[line], goal.y)) return {start, goal};
    }
    CorridorSearch search(columns, goal);
    return search.run(start);
}
