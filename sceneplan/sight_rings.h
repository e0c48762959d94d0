// The points that may be seen from a place, found ring by ring of an
// ObstacleGrid's cells around it rather than among all points. Each obstacle
// met shuts, for everything beyond its farthest corner, the open range of
// directions in which it lies; the workspace's border shuts the directions
// that leave it. Once every direction is shut, no point in a farther ring can
// be seen, and the walk stops. What it hands out still has to be tested for
// visibility: it only leaves out points that surely cannot be seen.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sceneplan/obstacle_grid.h"
#include "sceneplan/scene.h"

class SightRings {
public:
    // points: the places a search may go to, bucketed by the grid's cells.
    SightRings(const ObstacleGrid& grid, const std::vector<Position>& points, int32_t width, int32_t height);

    // The points in the rings around `from`, nearest rings first, until the
    // directions are all shut or no farther point can matter: a point v is
    // of use only when |from v| + |v target| < budget, so the points of cells
    // that lie wholly outside that ellipse are left out (their obstacles
    // still shut directions), and the walk ends where the ellipse does.
    // `shut` are open ranges of directions (as directionOf gives them, within
    // [-2, 2]) that the caller never wants, shut from the start.
    void around(Position from, const std::vector<std::pair<double, double>>& shut, Position target, double budget,
                std::vector<uint32_t>& out);

    // A direction as a number that grows with its angle atan2(dy, dx) over
    // (-pi, pi], without trigonometry: -1 straight up (-y), 0 to the right
    // (+x), 1 down (+y), 2 to the left; the start of the range, -2, is left
    // too. (dx, dy) not both 0.
    static double directionOf(double dx, double dy);

private:
    static void shut(std::vector<std::pair<double, double>>& ranges, double lo, double hi);
    static void unite(std::vector<std::pair<double, double>>& ranges, std::pair<double, double> range);
    static void addShut(Position from, const Obstacle& o, std::vector<std::pair<double, double>>& ranges);
    void addBorder(Position from, double radius);
    double distanceToCell(Position p, int32_t c, int32_t r) const;
    bool allShut();

    const ObstacleGrid& grid_;
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> firstInCell_;  // offsets into points_, per cell
    std::vector<uint32_t> points_;
    std::vector<uint32_t> metAt_;  // per obstacle: the walk that last met it
    uint32_t walk_ = 0;
    std::vector<std::pair<double, uint32_t>> pending_;        // farthest corner's squared distance, obstacle
    std::vector<std::pair<double, double>> shutByObstacles_;  // by the obstacles passed so far, merged
    std::vector<std::pair<double, double>> ranges_;           // all shut open ranges of directions
};
