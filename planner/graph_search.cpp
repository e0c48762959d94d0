#include "planner/graph_search.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

uint32_t RoadmapGraph::addNode(Position p) {
    nodes.push_back(p);
    return static_cast<uint32_t>(nodes.size() - 1);
}

void RoadmapGraph::link(uint32_t a, uint32_t b) {
    if (a != b) links.push_back({a, b});
}

namespace {

// Every node's neighbours, both directions of each link, in one array:
// node n's lie at targets[first[n]] up to targets[first[n + 1]].
struct Adjacency {
    std::vector<uint32_t> first;
    std::vector<uint32_t> targets;
};

Adjacency adjacencyOf(const RoadmapGraph& graph) {
    Adjacency adjacency;
    std::vector<uint32_t>& first = adjacency.first;
    first.assign(graph.nodes.size() + 1, 0);
    for (const auto& [a, b] : graph.links) ++first[a + 1], ++first[b + 1];
    for (std::size_t n = 0; n < graph.nodes.size(); ++n) first[n + 1] += first[n];
    adjacency.targets.resize(first.back());
    std::vector<uint32_t> filled(first.begin(), first.end() - 1);
    for (const auto& [a, b] : graph.links) {
        adjacency.targets[filled[a]++] = b;
        adjacency.targets[filled[b]++] = a;
    }
    return adjacency;
}

}  // namespace

Route shortestRoute(const RoadmapGraph& graph, uint32_t from, uint32_t to) {
    const Adjacency adjacency = adjacencyOf(graph);
    const double unreached = std::numeric_limits<double>::infinity();
    const uint32_t none = std::numeric_limits<uint32_t>::max();
    std::vector<double> distance(graph.nodes.size(), unreached);
    std::vector<uint32_t> parent(graph.nodes.size(), none);
    // A*: the straight line to `to` never overestimates and never drops by
    // more than an edge's length, so the first time `to` is taken its
    // distance is final, as with plain Dijkstra, but far fewer nodes are.
    auto estimate = [&](uint32_t n) { return distanceBetween(graph.nodes[n], graph.nodes[to]); };
    using Entry = std::pair<double, uint32_t>;  // distance + estimate, node
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    distance[from] = 0;
    open.push({estimate(from), from});
    while (!open.empty()) {
        const auto [f, u] = open.top();
        open.pop();
        const double d = distance[u];
        if (f > d + estimate(u)) continue;
        if (u == to) break;
        for (uint32_t k = adjacency.first[u]; k < adjacency.first[u + 1]; ++k) {
            const uint32_t v = adjacency.targets[k];
            const double through = d + distanceBetween(graph.nodes[u], graph.nodes[v]);
            if (through < distance[v]) {
                distance[v] = through;
                parent[v] = u;
                open.push({through + estimate(v), v});
            }
        }
    }
    Route route;
    if (distance[to] == unreached) return route;
    route.found = true;
    for (uint32_t n = to; n != none; n = parent[n]) {
        if (route.waypoints.empty() || route.waypoints.back() != graph.nodes[n])
            route.waypoints.push_back(graph.nodes[n]);
    }
    std::reverse(route.waypoints.begin(), route.waypoints.end());
    if (route.waypoints.size() == 1) route.waypoints.push_back(route.waypoints.front());
    route.length = pathLength(route.waypoints);
    return route;
}
