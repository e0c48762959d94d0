#include "sceneplan/cell_roadmap.h"

#include <algorithm>

#include "sceneplan/cell_columns.h"
#include "sceneplan/corridor_search.h"
#include "sceneplan/route_funnel.h"

namespace {

// The doors, centres and their links, for the window; each link once, by
// node index, in flat arrays (a roadmap may have a million nodes).
struct RoadmapGraph {
    std::vector<Position> nodes;
    std::vector<std::pair<uint32_t, uint32_t>> links;

    uint32_t addNode(Position p) {
        nodes.push_back(p);
        return static_cast<uint32_t>(nodes.size() - 1);
    }
    void link(uint32_t a, uint32_t b) {
        if (a != b) links.push_back({a, b});
    }
};

// What a door on a line is for, in the order that decides which node stands
// for several at one point: the start and the goal take the doors at their
// own place.
enum class DoorFor : uint8_t { start, goal, leftCell, rightCell };

struct DoorWish {
    int32_t y;
    DoorFor kind;
    uint32_t cell;  // in its slab, for a cell's door
};

// The doors on line i: one node per point, shared by the cells on either side
// whose sides' middles meet there and by the start or goal standing there;
// the doors on one stretch are joined along it, top to bottom. leftDoors and
// rightDoors get, per cell of the slab to the left (right) of the line, the
// node of its door on this line.
void placeDoors(RoadmapGraph& graph, const CellColumns& columns, std::size_t i, const Scene& scene, uint32_t start,
                uint32_t goal, std::vector<DoorWish>& wishes, std::vector<uint32_t>& leftDoors,
                std::vector<uint32_t>& rightDoors) {
    const int32_t x = columns.xs[i];
    const std::vector<Interval>& stretches = columns.stretches[i];
    wishes.clear();
    auto middle = [](const Interval& cell) { return cell.top + (cell.bottom - cell.top) / 2; };
    if (i > 0)
        for (uint32_t k = 0; k < columns.cells[i - 1].size(); ++k)
            wishes.push_back({middle(columns.cells[i - 1][k]), DoorFor::leftCell, k});
    if (i + 1 < columns.xs.size())
        for (uint32_t k = 0; k < columns.cells[i].size(); ++k)
            wishes.push_back({middle(columns.cells[i][k]), DoorFor::rightCell, k});
    if (scene.start.x == x && intervalHolding(stretches, scene.start.y) >= 0)
        wishes.push_back({scene.start.y, DoorFor::start, 0});
    if (scene.goal.x == x && scene.goal != scene.start && intervalHolding(stretches, scene.goal.y) >= 0)
        wishes.push_back({scene.goal.y, DoorFor::goal, 0});
    std::sort(wishes.begin(), wishes.end(), [](const DoorWish& a, const DoorWish& b) {
        return a.y != b.y ? a.y < b.y : a.kind < b.kind;
    });

    leftDoors.resize(i > 0 ? columns.cells[i - 1].size() : 0);
    rightDoors.resize(i + 1 < columns.xs.size() ? columns.cells[i].size() : 0);
    uint32_t node = 0;
    int32_t nodeStretch = -1;
    bool any = false;
    for (std::size_t w = 0; w < wishes.size(); ++w) {
        const DoorWish& wish = wishes[w];
        if (w == 0 || wish.y != wishes[w - 1].y) {
            // A cell's side lies within one stretch of its line, so its
            // middle does too.
            const int32_t stretch = intervalHolding(stretches, wish.y);
            const uint32_t next = wish.kind == DoorFor::start  ? start
                                  : wish.kind == DoorFor::goal ? goal
                                                               : graph.addNode({x, wish.y});
            if (any && stretch == nodeStretch) graph.link(node, next);
            node = next;
            nodeStretch = stretch;
            any = true;
        }
        if (wish.kind == DoorFor::leftCell) leftDoors[wish.cell] = node;
        if (wish.kind == DoorFor::rightCell) rightDoors[wish.cell] = node;
    }
}

// The route: the corridor search over the cells, pulled taut through the
// sides it crosses.
Route routeThroughCells(const Scene& scene, const CellColumns& columns) {
    Route route;
    const std::vector<Position> corridor = corridorRoute(columns, scene.start, scene.goal);
    if (!corridor.empty()) {
        route.found = true;
        route.waypoints = pullRouteTaut(columns, corridor);
        route.length = pathLength(route.waypoints);
    }
    return route;
}

// Room for every cell's centre and doors; the start and the goal as the first
// two nodes, joined when they coincide.
RoadmapGraph startGraph(const Scene& scene, const CellColumns& columns, uint32_t& start, uint32_t& goal) {
    RoadmapGraph graph;
    std::size_t cellCount = 0;
    for (const auto& slab : columns.cells) cellCount += slab.size();
    graph.nodes.reserve(cellCount * 3 + 2);
    graph.links.reserve(cellCount * 4 + 2);
    start = graph.addNode(scene.start);
    goal = graph.addNode(scene.goal);
    if (scene.start == scene.goal) graph.link(start, goal);
    return graph;
}

// Cell k of slab i - 1, once both its doors are known: its centre joined to
// both doors, the doors joined across it, and the start or goal lying in it
// joined to all three (and to each other when both do).
void joinCell(RoadmapGraph& graph, const CellColumns& columns, std::size_t i, std::size_t k, const Scene& scene,
              uint32_t start, uint32_t goal, uint32_t left, uint32_t right) {
    const std::vector<int32_t>& xs = columns.xs;
    const Interval& cell = columns.cells[i - 1][k];
    const int32_t middle = cell.top + (cell.bottom - cell.top) / 2;
    const uint32_t centre = graph.addNode({xs[i - 1] + (xs[i] - xs[i - 1]) / 2, middle});
    graph.link(centre, left);
    graph.link(centre, right);
    graph.link(left, right);
    // The cell is closed: a point on its side belongs to it too.
    auto inCell = [&](Position p) { return xs[i - 1] <= p.x && p.x <= xs[i] && cell.top <= p.y && p.y <= cell.bottom; };
    const bool startHere = inCell(scene.start), goalHere = inCell(scene.goal);
    for (uint32_t to : {centre, left, right}) {
        if (startHere) graph.link(start, to);
        if (goalHere) graph.link(goal, to);
    }
    if (startHere && goalHere) graph.link(start, goal);
}

// Every line's free stretches, left to right.
std::vector<FreeStretch> freeStretches(const CellColumns& columns) {
    std::size_t stretchCount = 0;
    for (const auto& line : columns.stretches) stretchCount += line.size();
    std::vector<FreeStretch> stretches;
    stretches.reserve(stretchCount);
    for (std::size_t i = 0; i < columns.xs.size(); ++i)
        for (const Interval& s : columns.stretches[i]) stretches.push_back({columns.xs[i], s.top, s.bottom});
    return stretches;
}

}  // namespace

CellRoadmap planCellRoute(const Scene& scene) { return planCellRoute(scene, cutIntoColumns(scene)); }

CellRoadmap planCellRoute(const Scene& scene, const CellColumns& columns, RoadmapPicture picture) {
    CellRoadmap roadmap;
    roadmap.route = routeThroughCells(scene, columns);
    if (picture == RoadmapPicture::skip) return roadmap;

    uint32_t start = 0, goal = 0;
    RoadmapGraph graph = startGraph(scene, columns, start, goal);
    // Line by line from the left: the doors on line i give the right doors of
    // slab i - 1's cells, which then have both and are joined up.
    std::vector<DoorWish> wishes;
    std::vector<uint32_t> leftDoors, rightDoors, slabLeftDoors;
    for (std::size_t i = 0; i < columns.xs.size(); ++i) {
        placeDoors(graph, columns, i, scene, start, goal, wishes, leftDoors, rightDoors);
        for (std::size_t k = 0; i > 0 && k < columns.cells[i - 1].size(); ++k)
            joinCell(graph, columns, i, k, scene, start, goal, slabLeftDoors[k], leftDoors[k]);
        slabLeftDoors.swap(rightDoors);
    }

    roadmap.stretches = freeStretches(columns);
    roadmap.nodes = std::move(graph.nodes);
    roadmap.links = std::move(graph.links);
    return roadmap;
}
