// A shortest-route search (A* with the straight-line estimate, binary heap)
// over an explicit graph; the scene roadmap's search.
#pragma once

#include <cstdint>
#include <vector>

#include "planner/scene.h"

struct RoadmapGraph {
    std::vector<Position> nodes;
    std::vector<std::vector<uint32_t>> neighbours;  // both directions listed

    uint32_t addNode(Position p);
    void link(uint32_t a, uint32_t b);
};

// The shortest route from node `from` to node `to`, edge lengths Euclidean;
// waypoints start at from's position and end at to's.
Route shortestRoute(const RoadmapGraph& graph, uint32_t from, uint32_t to);
