// Checks of scene routes that share no code with the planners: a
// segment-against-open-rectangle test by exact rational arithmetic, and a
// brute-force shortest route over every corner pair.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sceneplan/scene.h"

namespace scene_checks {

// t = num / den with den > 0.
struct Ratio {
    __int128 num;
    __int128 den;
};

// Cuts the segment a-b where it crosses the lines of o's four sides; on each
// piece between two cuts every side's sign is fixed, so the piece is inside
// the open rectangle exactly when its middle is.
inline bool crossesInside(const Obstacle& o, Position a, Position b) {
    const __int128 dx = b.x - static_cast<__int128>(a.x), dy = b.y - static_cast<__int128>(a.y);
    std::vector<Ratio> cuts{{0, 1}, {1, 1}};
    auto cut = [&](__int128 p, __int128 d, __int128 line) {
        if (d == 0) return;
        Ratio t{line - p, d};
        if (t.den < 0) t = {-t.num, -t.den};
        if (t.num > 0 && t.num < t.den) cuts.push_back(t);
    };
    cut(a.x, dx, o.left);
    cut(a.x, dx, o.right);
    cut(a.y, dy, o.top);
    cut(a.y, dy, o.bottom);
    std::sort(cuts.begin(), cuts.end(), [](Ratio p, Ratio q) { return p.num * q.den < q.num * p.den; });
    auto inside = [&](Ratio t) {  // a + t (b - a) strictly inside, compared times t.den
        const __int128 x = a.x * t.den + dx * t.num, y = a.y * t.den + dy * t.num;
        return o.left * t.den < x && x < o.right * t.den && o.top * t.den < y && y < o.bottom * t.den;
    };
    if (dx == 0 && dy == 0) return inside({0, 1});
    for (std::size_t k = 1; k < cuts.size(); ++k) {
        const Ratio p = cuts[k - 1], q = cuts[k];
        if (inside({p.num * q.den + q.num * p.den, 2 * p.den * q.den})) return true;
    }
    return false;
}

// Empty when the route runs from the scene's start to its goal, inside the
// workspace, through the inside of no obstacle; otherwise what is wrong.
inline std::string routeFault(const Scene& scene, const Route& route) {
    if (route.waypoints.size() < 2) return "fewer than two waypoints";
    if (route.waypoints.front() != scene.start) return "does not begin at the start";
    if (route.waypoints.back() != scene.goal) return "does not end at the goal";
    for (std::size_t k = 0; k < route.waypoints.size(); ++k) {
        const Position p = route.waypoints[k];
        if (p.x < 0 || p.x > scene.width || p.y < 0 || p.y > scene.height)
            return "waypoint " + std::to_string(k) + " outside the workspace";
        if (k == 0) continue;
        for (std::size_t i = 0; i < scene.obstacles.size(); ++i) {
            if (crossesInside(scene.obstacles[i], route.waypoints[k - 1], p))
                return "leg " + std::to_string(k) + " crosses obstacle " + std::to_string(i);
        }
    }
    double length = 0;
    for (std::size_t k = 1; k < route.waypoints.size(); ++k)
        length += std::hypot(double(route.waypoints[k].x) - route.waypoints[k - 1].x,
                             double(route.waypoints[k].y) - route.waypoints[k - 1].y);
    if (std::abs(length - route.length) > 1e-6 * std::max(1.0, length)) return "length does not match the waypoints";
    return "";
}

// The shortest route length over the complete visibility graph of the start,
// the goal and every obstacle corner in the workspace; infinity when none.
inline double bruteForceLength(const Scene& scene) {
    std::vector<Position> nodes{scene.start, scene.goal};
    for (const Obstacle& o : scene.obstacles) {
        for (Position c : {Position{o.left, o.top}, {o.right, o.top}, {o.left, o.bottom}, {o.right, o.bottom}})
            if (0 <= c.x && c.x <= scene.width && 0 <= c.y && c.y <= scene.height) nodes.push_back(c);
    }
    const std::size_t n = nodes.size();
    const double far = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, far));
    for (std::size_t i = 0; i < n; ++i) {
        d[i][i] = 0;
        for (std::size_t j = i + 1; j < n; ++j) {
            const bool clear = std::none_of(scene.obstacles.begin(), scene.obstacles.end(), [&](const Obstacle& o) {
                return crossesInside(o, nodes[i], nodes[j]);
            });
            if (clear) d[i][j] = d[j][i] = std::hypot(double(nodes[i].x) - nodes[j].x, double(nodes[i].y) - nodes[j].y);
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
    return d[0][1];
}

// A random scene: obstacles on a coarse lattice, so that edges meet, overlap
// and reach past the border often; start and goal anywhere outside them.
inline Scene randomScene(std::mt19937& random, int most, int32_t size, int32_t lattice) {
    Scene scene;
    scene.width = size;
    scene.height = size * 3 / 4;
    std::uniform_int_distribution<int> count(0, most);
    std::uniform_int_distribution<int32_t> corner(-2, size / lattice + 1), extent(1, std::max(2, size / lattice / 2));
    const int obstacles = count(random);
    while (static_cast<int>(scene.obstacles.size()) < obstacles) {
        const int32_t l = corner(random) * lattice, t = corner(random) * lattice;
        const Obstacle o{l, t, l + extent(random) * lattice, t + extent(random) * lattice};
        if (reachesWorkspace(scene, o)) scene.obstacles.push_back(o);
    }
    std::uniform_int_distribution<int32_t> x(0, scene.width), y(0, scene.height);
    auto freePoint = [&] {
        for (int tries = 1;; ++tries) {
            // Often on the lattice, so that points sit on edges and corners too.
            Position p{x(random), y(random)};
            if (random() % 2) p = {p.x / lattice * lattice, p.y / lattice * lattice};
            if (!insideAnyObstacle(scene, p)) return p;
            if (tries % 1000 == 0) scene.obstacles.pop_back();  // covered all over: make room
        }
    };
    scene.start = freePoint();
    scene.goal = freePoint();
    return scene;
}

inline std::string describe(const Scene& scene) {
    std::string text = "workspace " + std::to_string(scene.width) + " " + std::to_string(scene.height) + "\n";
    for (const Obstacle& o : scene.obstacles)
        text += "obstacle " + std::to_string(o.left) + " " + std::to_string(o.top) + " " + std::to_string(o.right) +
                " " + std::to_string(o.bottom) + "\n";
    return text + "start " + std::to_string(scene.start.x) + " " + std::to_string(scene.start.y) + "\ngoal " +
           std::to_string(scene.goal.x) + " " + std::to_string(scene.goal.y) + "\n";
}

}  // namespace scene_checks
