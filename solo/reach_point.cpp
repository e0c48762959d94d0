#include "solo/reach_point.h"

#include <cmath>
#include <optional>

#include "arm/frames.h"
#include "arm/guarded_math.h"
#include "arm/matrix.h"
#include "solo/painter.h"

namespace {

constexpr double kReach = 325;  // 150 + 100 + 75
constexpr double kOuter = 175;  // links 1 and 2 stretched in line
constexpr double kInner = 25;   // link 2 folded back onto link 1

double squaredDistance(double ax, double ay, double bx, double by) {
    return (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
}

// Direction of the target seen from a pivot, in [-pi, pi]: negative for a target
// strictly below the pivot. Undefined (empty) when the target is on the pivot.
std::optional<double> directionTo(double px, double py, double tx, double ty) {
    const double r = std::sqrt(squaredDistance(px, py, tx, ty));
    if (!(r > 0)) return std::nullopt;
    const double a = safe_acos((tx - px) / r);
    return py > ty ? -a : a;
}

// Current direction of a link, read back from its end points.
double linkDirection(const LinkSegment& link) {
    const double g = safe_acos((link.endX - link.startX) / kLinkLengths[link.index]);
    return link.startY > link.endY ? -g : g;
}

void turn(Painter& painter, double radians, int joint) {
    if (std::isfinite(radians)) rotateJoint(painter, radians_to_degrees(radians), joint);
}

// Joint 0 turns only when the pivot of joint 1 is too far from (or too near
// to) the target for links 1 and 2 to span the gap.
void solveJoint0(Painter& painter, double tx, double ty) {
    const LinkSegment& link0 = painter.arm.links[0];
    const double d2 = squaredDistance(link0.startX, link0.startY, tx, ty);
    const double e2 = squaredDistance(link0.endX, link0.endY, tx, ty);
    const double d = std::sqrt(d2);
    const bool tooFar = e2 > kOuter * kOuter;
    const bool tooNear = e2 < kInner * kInner;
    if (!tooFar && !tooNear) return;

    const std::optional<double> alpha = directionTo(link0.startX, link0.startY, tx, ty);
    if (!alpha) return;
    const double gamma = linkDirection(link0);
    if (tooFar) {
        // Puts joint 1 175 from the target, on the side link 0 already lies.
        const double beta = safe_acos((d2 + 150 * 150 - kOuter * kOuter) / (300 * d));
        turn(painter, *alpha > gamma ? *alpha - beta - gamma : *alpha + beta - gamma, 0);
    } else {
        // Only the triangle's angle at the base: the turn carries no alpha - gamma term.
        const double beta = safe_acos((150 * 150 + d2 - kInner * kInner) / (300 * d));
        turn(painter, *alpha > gamma ? -beta : beta, 0);
    }
}

// Joint 1 puts the pivot of joint 2 75 from the target.
void solveJoint1(Painter& painter, double tx, double ty) {
    const LinkSegment& link1 = painter.arm.links[1];
    if (squaredDistance(link1.endX, link1.endY, tx, ty) == 75 * 75) return;

    const std::optional<double> alpha = directionTo(link1.startX, link1.startY, tx, ty);
    if (!alpha) return;
    const double r2 = squaredDistance(link1.startX, link1.startY, tx, ty);
    const double r = std::sqrt(r2);
    // Cut to 8 decimals, so that a cosine rounding put just above 1 (targets 175
    // or 25 from the pivot) comes back to 1.
    const double beta = safe_acos(cut_cosine((r2 + 100 * 100 - 75 * 75) / (200 * r)));
    const double gamma = linkDirection(link1);
    turn(painter, *alpha > gamma ? *alpha - beta - gamma : *alpha + beta - gamma, 1);
}

// Joint 2 points the brush link at the target. The turn is applied as
// computed, up to a full turn either way.
void solveJoint2(Painter& painter, double tx, double ty) {
    const LinkSegment& link2 = painter.arm.links[2];
    const std::optional<double> alpha = directionTo(link2.startX, link2.startY, tx, ty);
    if (!alpha) return;
    turn(painter, *alpha - linkDirection(link2), 2);
}

}  // namespace

void reachPoint(Painter& painter, double tx, double ty) {
    painter.reachInProgress = true;

    const LinkSegment& base = painter.arm.links[0];
    // "Not within" rather than "beyond", so that a NaN target is refused too.
    if (!(squaredDistance(base.startX, base.startY, tx, ty) <= kReach * kReach)) {
        painter.console.write("Impossible point\n");
        painter.reachInProgress = false;
        return;
    }

    solveJoint0(painter, tx, ty);
    solveJoint1(painter, tx, ty);
    solveJoint2(painter, tx, ty);

    if (painter.painting) recordTipDot(painter, "added in moving\n");
    painter.reachInProgress = false;
    painter.display.refresh();
}

void canvasPointer(Painter& painter, int eventX, int eventY) {
    const WorldPoint at = to_world({static_cast<double>(eventX), static_cast<double>(eventY)});
    const int wx = static_cast<int>(at.x);
    const int wy = static_cast<int>(at.y);
    painter.console.print("pos : %d %d\n", wx, wy);
    if (wy >= 0) reachPoint(painter, wx, wy);
}
