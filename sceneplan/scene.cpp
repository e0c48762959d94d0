#include "sceneplan/scene.h"

#include <algorithm>
#include <cmath>

bool strictlyInside(const Obstacle& o, Position p) {
    return o.left < p.x && p.x < o.right && o.top < p.y && p.y < o.bottom;
}

bool insideAnyObstacle(const Scene& scene, Position p) {
    return std::any_of(
        scene.obstacles.begin(), scene.obstacles.end(), [p](const Obstacle& o) { return strictlyInside(o, p); });
}

bool withinWorkspace(const Scene& scene, Position p) {
    return 0 <= p.x && p.x <= scene.width && 0 <= p.y && p.y <= scene.height;
}

bool reachesWorkspace(const Scene& scene, const Obstacle& o) {
    return o.left < o.right && o.top < o.bottom && o.right > 0 && o.left < scene.width && o.bottom > 0 &&
           o.top < scene.height;
}

std::vector<Obstacle> obstaclesInWorkspace(const Scene& scene) {
    std::vector<Obstacle> kept;
    kept.reserve(scene.obstacles.size());
    for (const Obstacle& o : scene.obstacles) {
        if (!reachesWorkspace(scene, o)) continue;
        kept.push_back({std::max(o.left, -1),
                        std::max(o.top, -1),
                        std::min(o.right, scene.width + 1),
                        std::min(o.bottom, scene.height + 1)});
    }
    return kept;
}

namespace {

// The open range of t in which lo < p + t * d < hi holds, as fractions over a
// positive denominator; false when no t does.
struct Fraction {
    int64_t num;
    int64_t den;  // > 0
};

bool less(Fraction a, Fraction b) { return a.num * b.den < b.num * a.den; }

bool narrow(int64_t p, int64_t d, int64_t lo, int64_t hi, Fraction& from, Fraction& to) {
    if (d == 0) return lo < p && p < hi;
    Fraction enter{lo - p, d}, leave{hi - p, d};
    if (d < 0) enter = {p - hi, -d}, leave = {p - lo, -d};
    if (less(from, enter)) from = enter;
    if (less(leave, to)) to = leave;
    return true;
}

}  // namespace

bool segmentEntersObstacle(const Obstacle& o, Position a, Position b) {
    // Points a + t (b - a) for t in [0, 1]; the inside is open, so the t that
    // lie inside form an open range, and the segment enters when that range
    // and [0, 1] share more than nothing.
    Fraction from{0, 1}, to{1, 1};
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    if (!narrow(a.x, dx, o.left, o.right, from, to)) return false;
    if (!narrow(a.y, dy, o.top, o.bottom, from, to)) return false;
    if (dx == 0 && dy == 0) return true;  // a single point, strictly inside
    return less(from, to);
}

double pathLength(const std::vector<Position>& waypoints) {
    double length = 0;
    for (std::size_t k = 1; k < waypoints.size(); ++k) length += distanceBetween(waypoints[k - 1], waypoints[k]);
    return length;
}
