#include "planner/cell_roadmap.h"

#include <algorithm>
#include <map>

#include "planner/graph_search.h"

namespace {

struct Interval {
    int32_t top;
    int32_t bottom;
};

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

// The interval holding y, or -1.
int32_t intervalHolding(const std::vector<Interval>& intervals, int32_t y) {
    const auto it =
        std::upper_bound(intervals.begin(), intervals.end(), y, [](int32_t v, const Interval& i) { return v < i.top; });
    if (it == intervals.begin()) return -1;
    const auto k = static_cast<int32_t>(it - intervals.begin()) - 1;
    return intervals[k].bottom >= y ? k : -1;
}

struct CutLine {
    int32_t x;
    std::vector<Interval> stretches;
    std::vector<std::map<int32_t, uint32_t>> doors;  // per stretch: y -> node
};

// The node at (x, y) on a stretch of the line, made when first asked for.
uint32_t doorAt(RoadmapGraph& graph, CutLine& line, int32_t stretch, int32_t y) {
    auto& doors = line.doors[stretch];
    const auto found = doors.find(y);
    if (found != doors.end()) return found->second;
    const uint32_t node = graph.addNode({line.x, y});
    doors.emplace(y, node);
    return node;
}

}  // namespace

CellRoadmap planCellRoute(const Scene& scene) {
    const std::vector<Obstacle> obstacles = obstaclesInWorkspace(scene);
    std::vector<int32_t> xs{0, scene.width};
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
    std::vector<CutLine> lines(xs.size());
    std::vector<std::vector<Interval>> slabs(xs.size() - 1);
    std::vector<uint32_t> active;
    std::size_t nextToAdd = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const int32_t x = xs[i];
        while (nextToAdd < byLeft.size() && obstacles[byLeft[nextToAdd]].left <= x)
            active.push_back(byLeft[nextToAdd++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](uint32_t k) { return obstacles[k].right <= x; }),
                     active.end());
        std::vector<Interval> onLine, onSlab;
        for (uint32_t k : active) {
            const Interval span{obstacles[k].top, obstacles[k].bottom};
            onSlab.push_back(span);
            if (obstacles[k].left < x) onLine.push_back(span);
        }
        lines[i].x = x;
        lines[i].stretches = freeIntervals(onLine, scene.height);
        lines[i].doors.resize(lines[i].stretches.size());
        if (i + 1 < xs.size()) slabs[i] = freeIntervals(onSlab, scene.height);
    }

    CellRoadmap roadmap;
    RoadmapGraph graph;
    const uint32_t start = graph.addNode(scene.start);
    const uint32_t goal = graph.addNode(scene.goal);
    if (scene.start == scene.goal) graph.link(start, goal);

    // A point on a line joins that line's stretch as one more door; a point
    // in a cell (on its side too) joins its centre and doors.
    auto placeOnLine = [&](Position p, uint32_t node) {
        const auto i = std::lower_bound(xs.begin(), xs.end(), p.x) - xs.begin();
        if (static_cast<std::size_t>(i) == xs.size() || xs[i] != p.x) return;
        const int32_t k = intervalHolding(lines[i].stretches, p.y);
        if (k >= 0) lines[i].doors[k].emplace(p.y, node);
    };
    placeOnLine(scene.start, start);
    if (scene.start != scene.goal) placeOnLine(scene.goal, goal);

    for (std::size_t i = 0; i < slabs.size(); ++i) {
        for (const Interval& cell : slabs[i]) {
            const int32_t middle = cell.top + (cell.bottom - cell.top) / 2;
            const uint32_t centre = graph.addNode({xs[i] + (xs[i + 1] - xs[i]) / 2, middle});
            // A cell's side lies within one free stretch of its line.
            const uint32_t left = doorAt(graph, lines[i], intervalHolding(lines[i].stretches, middle), middle);
            const uint32_t right = doorAt(graph, lines[i + 1], intervalHolding(lines[i + 1].stretches, middle), middle);
            graph.link(centre, left);
            graph.link(centre, right);
            graph.link(left, right);
            // The cell is closed: a point on its side belongs to it too.
            auto inCell = [&](Position p) {
                return xs[i] <= p.x && p.x <= xs[i + 1] && cell.top <= p.y && p.y <= cell.bottom;
            };
            const bool startHere = inCell(scene.start), goalHere = inCell(scene.goal);
            for (uint32_t to : {centre, left, right}) {
                if (startHere) graph.link(start, to);
                if (goalHere) graph.link(goal, to);
            }
            if (startHere && goalHere) graph.link(start, goal);
        }
    }
    for (CutLine& line : lines) {
        for (std::size_t k = 0; k < line.stretches.size(); ++k) {
            roadmap.stretches.push_back({line.x, line.stretches[k].top, line.stretches[k].bottom});
            uint32_t above = 0;
            bool first = true;
            for (const auto& [y, node] : line.doors[k]) {
                if (!first) graph.link(above, node);
                above = node;
                first = false;
            }
        }
    }

    roadmap.route = shortestRoute(graph, start, goal);
    roadmap.nodes = graph.nodes;
    for (uint32_t a = 0; a < graph.nodes.size(); ++a)
        for (uint32_t b : graph.neighbours[a])
            if (a < b) roadmap.links.push_back({graph.nodes[a], graph.nodes[b]});
    return roadmap;
}
