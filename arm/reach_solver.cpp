#include "arm/reach_solver.h"

#include <cmath>

#include "arm/guarded_math.h"
#include "arm/matrix.h"

namespace {

// The link lengths the solution works with, and the distances they span: all
// read from the arm model, so the reach follows the links.
struct LinkSpans {
    double link1;
    double link2;
    double link3;
    double reach;  // from joint 1, all three links stretched out
    double outer;  // from joint 2, links 2 and 3 stretched out
    double inner;  // from joint 2, link 3 folded back onto link 2
};

LinkSpans spans_of(const Arm& arm) {
    const double l1 = arm.links[1].params.length;
    const double l2 = arm.links[2].params.length;
    const double l3 = arm.links[3].params.length;
    return {l1, l2, l3, l1 + l2 + l3, l2 + l3, l2 - l3};
}

double wrap(double a) {
    while (a > kPi) a -= kFullTurn;
    while (a < -kPi) a += kFullTurn;
    return a;
}

// True when direction a (radians) lies counter-clockwise of direction b
// going the shorter way round; side records what the comparison saw.
bool target_is_ccw(double a, double b, ReachSide& side) {
    a = wrap(a);
    b = wrap(b);
    side.target_degrees = radians_to_degrees(a);
    side.link_degrees = radians_to_degrees(b);
    if ((a < 0 && b > 0) || (a > 0 && b < 0)) {
        const double d1 = std::fabs(a - b);
        const double d2 = std::fabs(wrap(kPi - b)) + std::fabs(wrap(kPi - a));
        side.ways = std::array<double, 2>{radians_to_degrees(d1), radians_to_degrees(d2)};
        if (d2 > d1) return a > 0 && b < 0;
        return a < 0 && b > 0;
    }
    return a > b;
}

// Direction from a pivot to the target: acos of the x share, negated for a
// target strictly below the pivot. Undefined (false) when they coincide.
bool direction_to(WorldPoint pivot, WorldPoint target, double& direction) {
    const double dx = target.x - pivot.x;
    const double dy = target.y - pivot.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > 0)) return false;
    direction = safe_acos(dx / r);
    if (pivot.y > target.y) direction = -direction;
    return true;
}

// Current direction of a link of the given length, negated when it points down.
double link_direction(const Link& link, double length) {
    double direction = safe_acos((link.end.x - link.start.x) / length);
    if (link.start.y > link.end.y) direction = -direction;
    return direction;
}

// Turns one joint of the solution's arm (axis 0..2) and recomputes it, as a
// turn of the session's arm would; a turn that is not a number is left out.
void turn(ReachSolution& solution, double radians, int axis) {
    if (!std::isfinite(radians)) return;
    const double degrees = radians_to_degrees(radians);
    solution.turns[static_cast<std::size_t>(axis)] = degrees;
    solution.arm.links[static_cast<std::size_t>(axis) + 1].params.angle += degrees;
    forward_kinematics(solution.arm);
}

// Joint 1 turns only when joint 2 is too far from (or too near to) the target
// for links 2 and 3; it puts joint 2 exactly `side` away from the target.
void solve_joint1(ReachSolution& solution, double tx, double ty) {
    const Link& link1 = solution.arm.links[1];
    const WorldPoint s1 = link1.start;
    const WorldPoint e1 = link1.end;
    const LinkSpans spans = spans_of(solution.arm);
    const double d = (tx - e1.x) * (tx - e1.x) + (ty - e1.y) * (ty - e1.y);
    double side;
    if (d > spans.outer * spans.outer)
        side = spans.outer;
    else if (spans.inner * spans.inner > d)
        side = spans.inner;
    else
        return;

    const double dx = tx - s1.x;
    const double dy = ty - s1.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > 0)) return;
    double phi = safe_acos(dx / r);
    const double l1 = spans.link1;
    const double alpha = safe_acos((dx * dx + dy * dy + l1 * l1 - side * side) / (r * (2 * l1)));
    double theta = safe_acos((e1.x - s1.x) / l1);
    if (s1.y > ty) phi = -phi;
    if (s1.y > e1.y) theta = -theta;
    const double delta = (phi > theta) ? phi - alpha - theta : alpha + phi - theta;
    turn(solution, delta, 0);
}

// Joint 2 puts joint 3 exactly link 3's length from the target, on the side
// link 2 lies on.
void solve_joint2(ReachSolution& solution, double tx, double ty) {
    const Link& link2 = solution.arm.links[2];
    const WorldPoint s2 = link2.start;
    const WorldPoint e2 = link2.end;
    const LinkSpans spans = spans_of(solution.arm);
    const double l2 = spans.link2;
    const double l3 = spans.link3;
    if ((tx - e2.x) * (tx - e2.x) + (ty - e2.y) * (ty - e2.y) == l3 * l3) return;

    const double dx2 = tx - s2.x;
    const double dy2 = ty - s2.y;
    const double r2 = std::sqrt(dx2 * dx2 + dy2 * dy2);
    if (!(r2 > 0)) return;
    double phi2 = safe_acos(dx2 / r2);
    const double c = cut_cosine((dx2 * dx2 + dy2 * dy2 + l2 * l2 - l3 * l3) / (r2 * (2 * l2)));
    const double alpha2 = safe_acos(c);
    double theta2 = safe_acos((e2.x - s2.x) / l2);
    if (s2.y > ty) phi2 = -phi2;
    if (s2.y > e2.y) theta2 = -theta2;
    if (phi2 < 0) phi2 = phi2 + kFullTurn;
    ReachSide side;
    const bool ccw = target_is_ccw(phi2, theta2, side);
    solution.side = side;
    const double delta2 = ccw ? phi2 - alpha2 - theta2 : alpha2 + phi2 - theta2;
    turn(solution, delta2, 1);
}

// Joint 3 points link 3 at the target.
void solve_joint3(ReachSolution& solution, WorldPoint target) {
    const Link& link3 = solution.arm.links[3];
    double phi3;
    if (!direction_to(link3.start, target, phi3)) return;
    const double theta3 = link_direction(link3, link3.params.length);
    turn(solution, phi3 - theta3, 2);
}

}  // namespace

double full_reach(const Arm& arm) { return spans_of(arm).reach; }

ReachSolution solve_reach(const Arm& arm, WorldPoint target) {
    ReachSolution solution;
    solution.arm = arm;
    const WorldPoint s1 = arm.links[1].start;
    const double dx = target.x - s1.x;
    const double dy = target.y - s1.y;
    const double reach = full_reach(arm);
    // "Not within" rather than "beyond", so that a target that is not a
    // number is refused too.
    if (!(dx * dx + dy * dy <= reach * reach)) return solution;
    solution.within_reach = true;
    solve_joint1(solution, target.x, target.y);
    solve_joint2(solution, target.x, target.y);
    solve_joint3(solution, target);
    return solution;
}
