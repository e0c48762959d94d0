#include "jointplan/link_directions.h"

#include <cmath>

#include "jointplan/segment_box.h"

namespace {

constexpr double kTurn = 6.283185307179586;

// Collects points of the region seen from `from` as angles relative to a
// reference direction inside it, keeping the least and the greatest.
class ArcSpan {
public:
    ArcSpan(WorldPoint from, double reference) : from_(from), ux_(std::cos(reference)), uy_(std::sin(reference)) {}

    void add(double x, double y) {
        const double dx = x - from_.x;
        const double dy = y - from_.y;
        const double relative = std::atan2(ux_ * dy - uy_ * dx, ux_ * dx + uy_ * dy);
        if (relative < low_) low_ = relative;
        if (relative > high_) high_ = relative;
        any_ = true;
    }
    bool any() const { return any_; }
    double low() const { return low_; }
    double high() const { return high_; }

private:
    WorldPoint from_;
    double ux_;
    double uy_;
    double low_ = INFINITY;
    double high_ = -INFINITY;
    bool any_ = false;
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
    const double d = std::hypot(dx, dy);
    if (d > reach + margin || d <= margin) return;
    const double toward = std::atan2(dy, dx);
    const double tangent = std::sqrt(d * d - margin * margin);
    if (tangent <= reach) {
        const double spread = std::asin(margin / d);
        for (double a : {toward - spread, toward + spread})
            span.add(from.x + tangent * std::cos(a), from.y + tangent * std::sin(a));
    }
    if (d >= std::fabs(reach - margin)) {
        const double along = (reach * reach - margin * margin + d * d) / (2 * d);
        const double across = std::sqrt(std::fmax(0.0, reach * reach - along * along));
        const double ux = dx / d;
        const double uy = dy / d;
        for (double s : {-1.0, 1.0})
            span.add(from.x + along * ux - s * across * uy, from.y + along * uy + s * across * ux);
    }
}

}  // namespace

std::optional<DirectionArc> directions_near_box(WorldPoint from, double length, const WorldBox& box, double margin) {
    if (!(box.low_x < box.high_x && box.low_y < box.high_y)) return std::nullopt;
    if (point_box_distance(from, box) <= margin) return DirectionArc{-kTurn / 2, kTurn / 2};
    const double reference = std::atan2((box.low_y + box.high_y) / 2 - from.y, (box.low_x + box.high_x) / 2 - from.x);
    ArcSpan span(from, reference);
    add_rectangle(span, from, length, box.low_x - margin, box.low_y, box.high_x + margin, box.high_y);
    add_rectangle(span, from, length, box.low_x, box.low_y - margin, box.high_x, box.high_y + margin);
    for (double x : {box.low_x, box.high_x})
        for (double y : {box.low_y, box.high_y}) add_corner_disc(span, from, length, x, y, margin);
    if (!span.any()) return std::nullopt;
    // A hair wider than found, so that rounding in the angles never lets a
    // direction through that meets the region.
    constexpr double kSlack = 1e-9;
    return DirectionArc{reference + span.low() - kSlack, reference + span.high() + kSlack};
}
