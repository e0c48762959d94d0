// A shortest-route search (A* with the straight-line estimate, binary heap)
// over an explicit graph; the scene roadmap's search.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "planner/scene.h"

// Nodes and links in flat arrays: a roadmap may have a million nodes, and a
// list of neighbours per node would cost an allocation each.
struct RoadmapGraph {
    std::vector<Position> nodes;
    std::vector<std::pair<uint32_t, uint32_t>> links;  // each link once, by node index

    uint32_t addNode(Position p);
    void link(uint32_t a, uint32_t b);
};

// The shortest route from node `from` to node `to`, edge lengths Euclidean;
// waypoints start at from's position and end at to's.
Route shortestRoute(const RoadmapGraph& graph, uint32_t from, uint32_t to);
