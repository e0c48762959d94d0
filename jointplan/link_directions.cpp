#include "jointplan/link_directions.h"

#include <cmath>

#include "jointplan/segment_box.h"

namespace {

constexpr double kTurn = 6.283185307179586;

// Collects points of the region seen from `from` by their direction
// relative to a reference direction inside it, keeping the two outermost.
// The region subtends less than half a turn and holds the reference, so
// every point lies within half a turn either way of it: a pseudo-angle that
// grows with the angle (and costs no arc tangent) orders them, and only the
// two kept are turned into angles.
class ArcSpan {
public:
    // (ux, uy): the reference direction, a unit vector.
    ArcSpan(WorldPoint from, double ux, double uy) : from_(from), ux_(ux), uy_(uy) {}

    void add(double x, double y) {
        const double dx = x - from_.x;
        const double dy = y - from_.y;
        const double along = ux_ * dx + uy_ * dy;
        const double across = ux_ * dy - uy_ * dx;
        const double size = std::fabs(along) + std::fabs(across);
        if (size == 0) return;
        double order = across / size;  // -1 .. 1 ahead of the reference
        if (along < 0) order = (across >= 0 ? 2 : -2) - order;
        if (order < low_) low_ = order, low_along_ = along, low_across_ = across;
        if (order > high_) high_ = order, high_along_ = along, high_across_ = across;
    }
    bool any() const { return high_ >= low_; }
    // The outermost directions: the first as an angle, the second as how
    // far on from it (0 .. pi).
    double low() const {
        return std::atan2(ux_ * low_across_ + uy_ * low_along_, ux_ * low_along_ - uy_ * low_across_);
    }
    double width() const {
        return std::atan2(low_along_ * high_across_ - low_across_ * high_along_,
                          low_along_ * high_along_ + low_across_ * high_across_);
    }

private:
    WorldPoint from_;
    double ux_;
    double uy_;
    double low_ = INFINITY;
    double high_ = -INFINITY;
    double low_along_ = 0, low_across_ = 0, high_along_ = 0, high_across_ = 0;
};

// The corners of the rectangle within reach, and where the reach's circle
// crosses its edges.
void add_rectangle(ArcSpan& span, WorldPoint from, double reach, double lx, double ly, double hx, double hy) {
    const double squared = reach * reach;
    for (double x : {lx, hx})
        for (double y : {ly, hy}) {
            const double dx = x - from.x;
            const double dy = y - from.y;
            if (dx * dx + dy * dy <= squared) span.add(x, y);
        }
    for (double x : {lx, hx}) {
        const double dx = x - from.x;
        if (std::fabs(dx) > reach) continue;
        const double dy = std::sqrt(squared - dx * dx);
        for (double y : {from.y - dy, from.y + dy})
            if (ly <= y && y <= hy) span.add(x, y);
    }
    for (double y : {ly, hy}) {
        const double dy = y - from.y;
        if (std::fabs(dy) > reach) continue;
        const double dx = std::sqrt(squared - dy * dy);
        for (double x : {from.x - dx, from.x + dx})
            if (lx <= x && x <= hx) span.add(x, y);
    }
}

// A rounded corner: the disc of radius `margin` about (cx, cy). Its
// outermost directions are where the tangents from `from` touch it, or,
// when those lie out of reach, where the reach's circle crosses its circle.
void add_corner_disc(ArcSpan& span, WorldPoint from, double reach, double cx, double cy, double margin) {
    const double dx = cx - from.x;
    const double dy = cy - from.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > reach + margin || d <= margin) return;
    const double ux = dx / d;
    const double uy = dy / d;
    const double tangent = std::sqrt(d * d - margin * margin);
    if (tangent <= reach) {
        // The tangents leave at an angle whose cosine is tangent / d and
        // sine margin / d from the direction to the centre.
        const double c = tangent / d;
        const double s = margin / d;
        for (double side : {-1.0, 1.0})
            span.add(from.x + tangent * (c * ux - side * s * uy), from.y + tangent * (c * uy + side * s * ux));
    }
    if (d >= std::fabs(reach - margin)) {
        const double along = (reach * reach - margin * margin + d * d) / (2 * d);
        const double across = std::sqrt(std::fmax(0.0, reach * reach - along * along));
        for (double side : {-1.0, 1.0})
            span.add(from.x + along * ux - side * across * uy, from.y + along * uy + side * across * ux);
    }
}

}  // namespace

std::optional<DirectionArc> directions_near_box(WorldPoint from, double length, const WorldBox& box, double margin) {
    if (!(box.low_x < box.high_x && box.low_y < box.high_y)) return std::nullopt;
    if (point_box_distance(from, box) <= margin) return DirectionArc{-kTurn / 2, kTurn / 2};
    const double cx = (box.low_x + box.high_x) / 2 - from.x;
    const double cy = (box.low_y + box.high_y) / 2 - from.y;
    const double to_centre = std::sqrt(cx * cx + cy * cy);
    ArcSpan span(from, cx / to_centre, cy / to_centre);
    add_rectangle(span, from, length, box.low_x - margin, box.low_y, box.high_x + margin, box.high_y);
    add_rectangle(span, from, length, box.low_x, box.low_y - margin, box.high_x, box.high_y + margin);
    for (double x : {box.low_x, box.high_x})
        for (double y : {box.low_y, box.high_y}) add_corner_disc(span, from, length, x, y, margin);
    if (!span.any()) return std::nullopt;
    // A hair wider than found, so that rounding in the angles never lets a
    // direction through that meets the region.
    constexpr double kSlack = 1e-9;
    const double low = span.low();
    return DirectionArc{low - kSlack, low + std::fabs(span.width()) + kSlack};
}
