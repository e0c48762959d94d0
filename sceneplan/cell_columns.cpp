#include "sceneplan/cell_columns.h"

#include <algorithm>

namespace {

// The free closed intervals of [0, height] left by the open intervals
// (top, bottom) of the given obstacles. Two obstacles edge to edge leave a
// single free y between them.
std::vector<Interval> freeIntervals(std::vector<Interval> blocked, int32_t height) {
    std::sort(blocked.begin(), blocked.end(), [](const Interval& a, const Interval& b) { return a.top < b.top; });
    std::vector<Interval> free;
    int32_t from = 0;  // the lowest y not yet known to be blocked
    for (const Interval& b : blocked) {
        if (from > height) break;
        if (b.top >= from) {
            free.push_back({from, std::min(b.top, height)});
            from = b.bottom;
        } else {
            from = std::max(from, b.bottom);
        }
    }
    if (from <= height) free.push_back({from, height});
    return free;
}

}  // namespace

int32_t intervalHolding(const std::vector<Interval>& intervals, int32_t y) {
    const auto it =
        std::upper_bound(intervals.begin(), intervals.end(), y, [](int32_t v, const Interval& i) { return v < i.top; });
    if (it == intervals.begin()) return -1;
    const auto k = static_cast<int32_t>(it - intervals.begin()) - 1;
    return intervals[k].bottom >= y ? k : -1;
}

int32_t lineAt(const CellColumns& columns, int32_t x) {
    const auto it = std::lower_bound(columns.xs.begin(), columns.xs.end(), x);
    if (it == columns.xs.end() || *it != x) return -1;
    return static_cast<int32_t>(it - columns.xs.begin());
}

CellColumns cutIntoColumns(const Scene& scene) {
    const std::vector<Obstacle> obstacles = obstaclesInWorkspace(scene);
    CellColumns columns;
    std::vector<int32_t>& xs = columns.xs;
    xs = {0, scene.width};
    for (const Obstacle& o : obstacles) {
        xs.push_back(std::clamp(o.left, 0, scene.width));
        xs.push_back(std::clamp(o.right, 0, scene.width));
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

    std::vector<uint32_t> byLeft(obstacles.size());
    for (uint32_t k = 0; k < byLeft.size(); ++k) byLeft[k] = k;
    std::sort(
        byLeft.begin(), byLeft.end(), [&](uint32_t a, uint32_t b) { return obstacles[a].left < obstacles[b].left; });

    // One sweep left to right: the obstacles with left <= x < right are
    // active; those with left < x block the line x, and all of them block the
    // slab from x to the next line.
    columns.stretches.resize(xs.size());
    columns.cells.resize(xs.size() - 1);
    std::vector<uint32_t> active;
    std::vector<Interval> onLine, onSlab;
    std::size_t nextToAdd = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const int32_t x = xs[i];
        while (nextToAdd < byLeft.size() && obstacles[byLeft[nextToAdd]].left <= x)
            active.push_back(byLeft[nextToAdd++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](uint32_t k) { return obstacles[k].right <= x; }),
                     active.end());
        onLine.clear();
        onSlab.clear();
        for (uint32_t k : active) {
            const Interval span{obstacles[k].top, obstacles[k].bottom};
            onSlab.push_back(span);
            if (obstacles[k].left < x) onLine.push_back(span);
        }
        columns.stretches[i] = freeIntervals(onLine, scene.height);
        if (i + 1 < xs.size()) columns.cells[i] = freeIntervals(onSlab, scene.height);
    }
    return columns;
}
