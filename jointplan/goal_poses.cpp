/*
 * Solves the arm backwards from a tip position. tip_poses gathers candidate directions for link 3,
 * evenly spaced ones first and then the special ones, and turns each into joint angles by stepping
 * back from the target to the wrist and solving the triangle of links 1 and 2. A direction whose
 * wrist is out of reach adds no pose.
 */
#include "jointplan/goal_poses.h"

#include <algorithm>
#include <cmath>

#include "arm/matrix.h"

namespace {

// Directions of link 3 at which the wrist lies exactly `radius` from joint 1.
void add_boundary_directions(const ArmBody& body, WorldPoint target, double radius, std::vector<double>& phis) {
    const double l3 = body.lengths[2];
    const double t = std::hypot(target.x, target.y);
    if (t == 0 || l3 == 0) return;
    // |T - l3 u|^2 = radius^2  <=>  T.u = (|T|^2 + l3^2 - radius^2) / (2 l3)
    const double c = (t * t + l3 * l3 - radius * radius) / (2 * l3 * t);
    // No direction of link 3 puts the wrist on this circle. With lengths 150, 100, 75, target
    // (325, 0) and radius 250, c is exactly 1, so the spread is 0 and both directions are 0.
    if (c < -1 || c > 1) return;
    const double alpha = radians_to_degrees(std::atan2(target.y, target.x));
    const double spread = radians_to_degrees(std::acos(c));
    phis.push_back(alpha + spread);
    phis.push_back(alpha - spread);
}

void add_poses_for_direction(const ArmBody& body, WorldPoint target, double phi, std::vector<JointAngles>& poses) {
    const double l1 = body.lengths[0];
    const double l2 = body.lengths[1];
    const double l3 = body.lengths[2];
    const double r3 = degrees_to_radians(phi);
    const double wx = target.x - l3 * std::cos(r3);
    const double wy = target.y - l3 * std::sin(r3);
    const double squared = wx * wx + wy * wy;
    // Law of cosines: c2 is the cosine of joint 2's angle, 1 with links 1 and 2 in line and -1
    // with link 2 folded back.
    double c2 = (squared - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    // Directions found for the boundary itself may land a rounding outside.
    if (c2 < -1 - 1e-9 || c2 > 1 + 1e-9) return;
    // acos would give NaN for a value even a rounding beyond 1.
    c2 = std::clamp(c2, -1.0, 1.0);
    const double elbow = std::acos(c2);
    for (double e : {elbow, -elbow}) {
        // The wrist's direction less the angle by which the bent elbow turns the wrist away from
        // link 1.
        const double a1 = std::atan2(wy, wx) - std::atan2(l2 * std::sin(e), l1 + l2 * std::cos(e));
        const double theta1 = radians_to_degrees(a1);
        const double theta2 = radians_to_degrees(e);
        // Joint angles add up along the arm, so joint 3 takes what is left of phi.
        poses.push_back({theta1, theta2, phi - theta1 - theta2});
        if (elbow == 0) break;  // both ways are one
    }
}

}  // namespace

double farthest_reach(const ArmBody& body) { return body.lengths[0] + body.lengths[1] + body.lengths[2]; }

double nearest_reach(const ArmBody& body) {
    const double longest = std::max({body.lengths[0], body.lengths[1], body.lengths[2]});
    // Lengths 150, 100, 75 give 300 - 325, hence 0; lengths 200, 50, 50 give 100.
    return std::max(0.0, 2 * longest - farthest_reach(body));
}

std::vector<JointAngles> tip_poses(const ArmBody& body, WorldPoint target, double direction_step) {
    std::vector<JointAngles> poses;
    // Written as a negated comparison so that a NaN step is refused too.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !(direction_step > 0)) return poses;
    const double distance = std::hypot(target.x, target.y);
    if (distance > farthest_reach(body) || distance < nearest_reach(body)) return poses;
    std::vector<double> phis;
    // Rounded up to cover the whole turn: a step of 7 gives 52 samples, the last at 357.
    const int samples = int(std::ceil(360 / direction_step));
    for (int i = 0; i < samples; ++i) phis.push_back(i * direction_step);
    const double l1 = body.lengths[0];
    const double l2 = body.lengths[1];
    add_boundary_directions(body, target, l1 + l2, phis);
    add_boundary_directions(body, target, std::fabs(l1 - l2), phis);
    // Straight towards the target: the middle of the directions that reach
    // a target near the farthest reach.
    phis.push_back(radians_to_degrees(std::atan2(target.y, target.x)));
    for (double phi : phis) add_poses_for_direction(body, target, phi, poses);
    return poses;
}
