#include "sceneplan/exact_route.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

#include "sceneplan/cell_columns.h"
#include "sceneplan/cell_connectivity.h"
#include "sceneplan/obstacle_grid.h"
#include "sceneplan/sight_rings.h"

namespace {

// Which corner of its obstacle a node is; the obstacle lies, near the corner,
// in the quadrant the name says the corner is not (a top-left corner has the
// obstacle below and to the right).
enum class Corner { none, topLeft, topRight, bottomLeft, bottomRight };

struct VisibilityNode {
    Position at;
    Corner corner = Corner::none;
};

// True when the line through the node in direction (dx, dy) does not cut
// into the node's own obstacle: only then can a shortest route bend there.
bool tangent(const VisibilityNode& n, int64_t dx, int64_t dy) {
    switch (n.corner) {
    case Corner::topLeft:
    case Corner::bottomRight:
        return dx * dy <= 0;
    case Corner::topRight:
    case Corner::bottomLeft:
        return dx * dy >= 0;
    case Corner::none:
        break;
    }
    return true;
}

// The open ranges of directions (as SightRings::directionOf gives them: -2
// and 2 to the left, -1 up, 0 to the right, 1 down) in which no route leaves
// the node: into its obstacle, and away from it through the opposite
// quadrant.
std::vector<std::pair<double, double>> nonTangentDirections(Corner corner) {
    constexpr double slack = 1e-9;
    switch (corner) {
    case Corner::topLeft:
    case Corner::bottomRight:
        return {{slack, 1 - slack}, {-2 + slack, -1 - slack}};
    case Corner::topRight:
    case Corner::bottomLeft:
        return {{1 + slack, 2 - slack}, {-1 + slack, -slack}};
    case Corner::none:
        break;
    }
    return {};
}

std::vector<VisibilityNode> visibilityNodes(const Scene& scene, const ObstacleGrid& grid) {
    std::vector<VisibilityNode> nodes{{scene.start, Corner::none}, {scene.goal, Corner::none}};
    for (const Obstacle& o : grid.obstacles()) {
        const VisibilityNode corners[] = {{{o.left, o.top}, Corner::topLeft},
                                          {{o.right, o.top}, Corner::topRight},
                                          {{o.left, o.bottom}, Corner::bottomLeft},
                                          {{o.right, o.bottom}, Corner::bottomRight}};
        for (const VisibilityNode& c : corners) {
            // A corner past the border, or inside another obstacle, is never a
            // bend of a route. One on the border is: an obstacle whose edge
            // lies on the border leaves the border free to run along.
            if (c.at.x < 0 || c.at.x > scene.width || c.at.y < 0 || c.at.y > scene.height) continue;
            if (!grid.segmentIsClear(c.at, c.at)) continue;
            nodes.push_back(c);
        }
    }
    return nodes;
}

}  // namespace

Route planExactRoute(const Scene& scene) {
    if (scene.start == scene.goal) return planExactRoute(scene, CellColumns{});
    return planExactRoute(scene, cutIntoColumns(scene));
}

Route planExactRoute(const Scene& scene, const CellColumns& columns, double knownLength) {
    // Any route known beforehand bounds the search as one found would; a
    // little slack, so that a route as long as the known one is kept.
    const double bound = knownLength * (1 + 1e-9) + 1e-9;
    Route route;
    if (scene.start == scene.goal) {
        route.found = true;
        route.waypoints = {scene.start, scene.goal};
        return route;
    }
    // The cells tell cheaply whether the goal can be reached at all.
    if (!cellsJoin(columns, scene.start, scene.goal)) return route;
    const ObstacleGrid grid(obstaclesInWorkspace(scene), scene.width, scene.height);
    const std::vector<VisibilityNode> nodes = visibilityNodes(scene, grid);
    std::vector<Position> places(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) places[k] = nodes[k].at;
    SightRings sight(grid, places, scene.width, scene.height);
    std::vector<uint32_t> candidates;
    const double unreached = std::numeric_limits<double>::infinity();
    const uint32_t none = std::numeric_limits<uint32_t>::max();
    const uint32_t start = 0, goal = 1;

    std::vector<double> distance(nodes.size(), unreached), estimate(nodes.size());
    std::vector<uint32_t> parent(nodes.size(), none);
    std::vector<char> closed(nodes.size(), 0);
    for (std::size_t k = 0; k < nodes.size(); ++k) estimate[k] = distanceBetween(nodes[k].at, scene.goal);
    using Entry = std::pair<double, uint32_t>;  // distance + estimate, node
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    distance[start] = 0;
    open.push({estimate[start], start});
    while (!open.empty()) {
        const uint32_t u = open.top().second;
        const double f = open.top().first;
        open.pop();
        if (closed[u] || f > distance[u] + estimate[u]) continue;
        if (u == goal) break;
        closed[u] = 1;
        const VisibilityNode& from = nodes[u];
        // Nothing farther than this can shorten the route to the goal found
        // so far (or known).
        const double best = std::min(distance[goal], bound);
        sight.around(from.at, nonTangentDirections(from.corner), scene.goal, best - distance[u], candidates);
        for (uint32_t v : candidates) {
            if (closed[v]) continue;
            const VisibilityNode& to = nodes[v];
            const int64_t dx = static_cast<int64_t>(to.at.x) - from.at.x,
                          dy = static_cast<int64_t>(to.at.y) - from.at.y;
            if (!tangent(from, dx, dy) || !tangent(to, dx, dy)) continue;
            const double through = distance[u] + distanceBetween(from.at, to.at);
            // Cheap refusals first: no gain for v, or no better route to the goal.
            if (through >= distance[v] || through + estimate[v] >= best) continue;
            if (!grid.segmentIsClear(from.at, to.at)) continue;
            distance[v] = through;
            parent[v] = u;
            open.push({through + estimate[v], v});
        }
    }
    // None within the known length: the known route was not a route after
    // all; search again without it.
    if (distance[goal] == unreached && knownLength != unreached) return planExactRoute(scene, columns);
    if (distance[goal] == unreached) return route;
    route.found = true;
    for (uint32_t n = goal; n != none; n = parent[n]) {
        if (route.waypoints.empty() || route.waypoints.back() != nodes[n].at) route.waypoints.push_back(nodes[n].at);
    }
    std::reverse(route.waypoints.begin(), route.waypoints.end());
    route.length = pathLength(route.waypoints);
    return route;
}
