#include "jointplan/segment_box.h"

#include <algorithm>
#include <cmath>

namespace {

// Narrows [low, high] (parameters along the segment) to where
// start + t * delta lies strictly between lo and hi (or between them
// inclusive when `closed`). Returns false when nothing is left.
bool clip_axis(double start, double delta, double lo, double hi, bool closed, double& low, double& high) {
    if (delta == 0) return closed ? (lo <= start && start <= hi) : (lo < start && start < hi);
    double t0 = (lo - start) / delta;
    double t1 = (hi - start) / delta;
    if (t0 > t1) std::swap(t0, t1);
    low = std::max(low, t0);
    high = std::min(high, t1);
    return closed ? low <= high : low < high;
}

// Whether the parameters where the segment lies inside the box (open or
// closed) meet [0, 1].
bool meets_box(WorldPoint a, WorldPoint b, const WorldBox& box, bool closed) {
    double low = closed ? 0 : -INFINITY;
    double high = closed ? 1 : INFINITY;
    if (!clip_axis(a.x, b.x - a.x, box.low_x, box.high_x, closed, low, high)) return false;
    if (!clip_axis(a.y, b.y - a.y, box.low_y, box.high_y, closed, low, high)) return false;
    // For the open inside the parameters form an open interval (low, high);
    // it meets [0, 1] when it starts before 1 and ends after 0.
    return closed || (low < 1 && high > 0);
}

double point_segment_distance(WorldPoint p, WorldPoint a, WorldPoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    double t = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx);
    const double ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

double point_box_distance(WorldPoint p, const WorldBox& box) {
    const double dx = std::max({box.low_x - p.x, 0.0, p.x - box.high_x});
    const double dy = std::max({box.low_y - p.y, 0.0, p.y - box.high_y});
    return std::sqrt(dx * dx + dy * dy);
}

bool segment_enters_box(WorldPoint a, WorldPoint b, const WorldBox& box) {
    if (!(box.low_x < box.high_x && box.low_y < box.high_y)) return false;
    return meets_box(a, b, box, false);
}

double segment_box_distance(WorldPoint a, WorldPoint b, const WorldBox& box) {
    if (!(box.low_x < box.high_x && box.low_y < box.high_y)) return INFINITY;
    if (meets_box(a, b, box, true)) return 0;
    // Apart, a segment and a convex polygon come closest at an end of the
    // segment or at a corner of the polygon.
    double least = std::min(point_box_distance(a, box), point_box_distance(b, box));
    const WorldPoint corners[4] = {
        {box.low_x, box.low_y}, {box.high_x, box.low_y}, {box.high_x, box.high_y}, {box.low_x, box.high_y}};
    for (const WorldPoint& c : corners) least = std::min(least, point_segment_distance(c, a, b));
    return least;
}

bool segment_near_box(WorldPoint a, WorldPoint b, const WorldBox& box, double margin) {
    return std::min(a.x, b.x) - margin <= box.high_x && std::max(a.x, b.x) + margin >= box.low_x &&
           std::min(a.y, b.y) - margin <= box.high_y && std::max(a.y, b.y) + margin >= box.low_y;
}
