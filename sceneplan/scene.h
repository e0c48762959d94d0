// A planning scene as a plain value: a workspace of any size, any number of
// axis-aligned rectangular obstacles (open: their edges and corners are free
// space), a start and a goal. The scene planners take one and return a route.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct Position {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool operator==(const Position& a, const Position& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Position& a, const Position& b) { return !(a == b); }

// The inside is left < x < right, top < y < bottom; edges and corners are free.
struct Obstacle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline bool operator==(const Obstacle& a, const Obstacle& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr int32_t kLargestWorkspace = 100000;
constexpr std::size_t kMostObstacles = 100000;

// x to the right, y downwards, 0 <= x <= width and 0 <= y <= height.
struct Scene {
    int32_t width = 500;
    int32_t height = 500;
    std::vector<Obstacle> obstacles;
    Position start;
    Position goal;
};

// A route from the start to the goal, start first; empty when none was found.
struct Route {
    bool found = false;
    double length = 0;
    std::vector<Position> waypoints;
};

bool strictlyInside(const Obstacle& o, Position p);
bool insideAnyObstacle(const Scene& scene, Position p);
bool withinWorkspace(const Scene& scene, Position p);

// True when some of the obstacle's inside lies in the workspace.
bool reachesWorkspace(const Scene& scene, const Obstacle& o);

// The obstacles whose inside meets the workspace, cut to the workspace grown by
// one unit on every side: the free space inside the workspace is unchanged,
// and every coordinate the planners compute with stays small.
std::vector<Obstacle> obstaclesInWorkspace(const Scene& scene);

// True when the closed segment from a to b meets the inside of o. Exact
// integer arithmetic for coordinates within +-2^30.
bool segmentEntersObstacle(const Obstacle& o, Position a, Position b);

// Inline: the searches call it for every edge they weigh.
inline double distanceBetween(Position a, Position b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
double pathLength(const std::vector<Position>& waypoints);
