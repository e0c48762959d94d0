/*
 * Finds a route through the free space by cutting it into cells between vertical lines and
 * searching a graph of cell centres and doors on those lines. Start and goal enter the graph
 * first, so a door later wanted at the same spot reuses their node. Cells then add their centres
 * and doors, and once all doors exist those on a stretch are chained. The shortest path through
 * the graph is finally pulled taut against the same columns.
 */
#include "planner/cell_roadmap.h"

#include <algorithm>
#include <map>

#include "planner/cell_columns.h"
#include "planner/graph_search.h"
#include "planner/route_funnel.h"

namespace {

// Holds a reference to the stretches, so the columns must outlive it. The doors are ordered by y,
// which the chaining of neighbours relies on.
struct CutLine {
    int32_t x;
    const std::vector<Interval>& stretches;
    std::vector<std::map<int32_t, uint32_t>> doors;  // per stretch: y -> node
};

// The node at (x, y) on a stretch of the line, made when first asked for.
uint32_t doorAt(RoadmapGraph& graph, CutLine& line, int32_t stretch, int32_t y) {
    auto& doors = line.doors[stretch];
    const auto found = doors.find(y);
    // Cells on both sides of the line with the same middle share this node, which connects them
    // directly.
    if (found != doors.end()) return found->second;
    const uint32_t node = graph.addNode({line.x, y});
    doors.emplace(y, node);
    return node;
}

}  // namespace

CellRoadmap planCellRoute(const Scene& scene) {
    const CellColumns columns = cutIntoColumns(scene);
    const std::vector<int32_t>& xs = columns.xs;
    const std::vector<std::vector<Interval>>& slabs = columns.cells;
    std::vector<CutLine> lines;
    lines.reserve(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        lines.push_back(
            {xs[i], columns.stretches[i], std::vector<std::map<int32_t, uint32_t>>(columns.stretches[i].size())});

    CellRoadmap roadmap;
    RoadmapGraph graph;
    const uint32_t start = graph.addNode(scene.start);
    const uint32_t goal = graph.addNode(scene.goal);
    // Two nodes at one position: this link gives a route of no length even when no cell holds the
    // point.
    if (scene.start == scene.goal) graph.link(start, goal);

    // A point on a line joins that line's stretch as one more door; a point
    // in a cell (on its side too) joins its centre and doors.
    auto placeOnLine = [&](Position p, uint32_t node) {
        // Finds the first line at or right of the point; a point between lines is left to the
        // cells.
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
            // Halves round down: in a slab from x = 4 to 5 the centre has x = 4, the same position
            // as the left door but a separate node.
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
            // A point on a line shared by two cells is linked into both.
            const bool startHere = inCell(scene.start), goalHere = inCell(scene.goal);
            for (uint32_t to : {centre, left, right}) {
                if (startHere) graph.link(start, to);
                if (goalHere) graph.link(goal, to);
            }
            // The cell is a rectangle, so the straight line between two points in it stays inside.
            if (startHere && goalHere) graph.link(start, goal);
        }
    }
    for (CutLine& line : lines) {
        for (std::size_t k = 0; k < line.stretches.size(); ++k) {
            roadmap.stretches.push_back({line.x, line.stretches[k].top, line.stretches[k].bottom});
            // Node 0 is the start, so 0 cannot mean "none yet"; the flag below does.
            uint32_t above = 0;
            bool first = true;
            // Links only neighbours: doors at 5, 17 and 40 give 5-17 and 17-40.
            for (const auto& [y, node] : line.doors[k]) {
                if (!first) graph.link(above, node);
                above = node;
                first = false;
            }
        }
    }

    roadmap.route = shortestRoute(graph, start, goal);
    if (roadmap.route.found) {
        roadmap.route.waypoints = pullRouteTaut(columns, roadmap.route.waypoints);
        // Pulling taut changes the waypoints, so the length found by the search no longer applies.
        roadmap.route.length = pathLength(roadmap.route.waypoints);
    }
    roadmap.nodes = graph.nodes;
    // A pair listed from both ends is reported once. Nodes and links are filled in even when no
    // route was found.
    for (uint32_t a = 0; a < graph.nodes.size(); ++a)
        for (uint32_t b : graph.neighbours[a])
            if (a < b) roadmap.links.push_back({graph.nodes[a], graph.nodes[b]});
    return roadmap;
}
