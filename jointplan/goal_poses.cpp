#include "jointplan/goal_poses.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// The pose with link 3 at direction phi and the elbow bent one way (+1) or
// the other (-1); nothing when the wrist is out of the first two links' reach
// (directions found for a reach limit itself may land a rounding outside).
std::optional<JointAngles> pose_for_direction(const ArmBody& body, WorldPoint target, double phi, int bend) {
    const double l1 = body.lengths[0];
    const double l2 = body.lengths[1];
    const double l3 = body.lengths[2];
    const double r3 = degrees_to_radians(phi);
    const double wx = target.x - l3 * std::cos(r3);
    const double wy = target.y - l3 * std::sin(r3);
    double c2 = (wx * wx + wy * wy - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (c2 < -1 - 1e-9 || c2 > 1 + 1e-9) return std::nullopt;
    const double e = bend * std::acos(std::clamp(c2, -1.0, 1.0));
    const double a1 = std::atan2(wy, wx) - std::atan2(l2 * std::sin(e), l1 + l2 * std::cos(e));
    const double theta1 = radians_to_degrees(a1);
    const double theta2 = radians_to_degrees(e);
    return JointAngles{theta1, theta2, phi - theta1 - theta2};
}

double largest_change(const JointAngles& a, const JointAngles& b) {
    double most = 0;
    for (int j = 0; j < 3; ++j) {
        double d = std::fabs(std::fmod(b[j] - a[j], 360.0));
        most = std::max(most, std::min(d, 360 - d));
    }
    return most;
}

// Poses between directions lo and hi (both with a pose) until neighbours
// differ by at most `gap` degrees in every joint, or the directions by a
// ten-thousandth of a degree (where the curve turns back at a reach limit).
void fill_between(const ArmBody& body, WorldPoint target, int bend, double lo, const JointAngles& at_lo, double hi,
                  const JointAngles& at_hi, double gap, std::vector<JointAngles>& poses) {
    if (largest_change(at_lo, at_hi) <= gap || hi - lo < 1e-4) return;
    const double mid = (lo + hi) / 2;
    const std::optional<JointAngles> at_mid = pose_for_direction(body, target, mid, bend);
    if (!at_mid) return;
    fill_between(body, target, bend, lo, at_lo, mid, *at_mid, gap, poses);
    poses.push_back(*at_mid);
    fill_between(body, target, bend, mid, *at_mid, hi, at_hi, gap, poses);
}

void add_poses_for_direction(const ArmBody& body, WorldPoint target, double phi, std::vector<JointAngles>& poses) {
    for (int bend : {1, -1}) {
        const std::optional<JointAngles> pose = pose_for_direction(body, target, phi, bend);
        if (!pose) return;
        poses.push_back(*pose);
        if ((*pose)[1] == 0) return;  // the elbow straight: both ways are one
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

std::vector<JointAngles> dense_tip_poses(const ArmBody& body, WorldPoint target, double gap) {
    std::vector<JointAngles> poses;
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !(gap > 0)) return poses;
    const double distance = std::hypot(target.x, target.y);
    if (distance > farthest_reach(body) || distance < nearest_reach(body)) return poses;
    std::vector<double> phis;
    constexpr int kSamples = 1440;
    for (int i = 0; i < kSamples; ++i) phis.push_back(i * (360.0 / kSamples));
    add_boundary_directions(body, target, body.lengths[0] + body.lengths[1], phis);
    add_boundary_directions(body, target, std::fabs(body.lengths[0] - body.lengths[1]), phis);
    phis.push_back(radians_to_degrees(std::atan2(target.y, target.x)));
    for (double& phi : phis) phi -= 360 * std::floor(phi / 360);
    std::sort(phis.begin(), phis.end());
    phis.erase(std::unique(phis.begin(), phis.end()), phis.end());
    phis.push_back(phis.front() + 360);  // round the circle back to the first
    for (int bend : {1, -1}) {
        std::optional<JointAngles> previous;
        double previous_phi = 0;
        for (std::size_t i = 0; i < phis.size(); ++i) {
            const std::optional<JointAngles> pose = pose_for_direction(body, target, phis[i], bend);
            if (pose && previous) fill_between(body, target, bend, previous_phi, *previous, phis[i], *pose, gap, poses);
            if (pose && i + 1 < phis.size()) poses.push_back(*pose);
            previous = pose;
            previous_phi = phis[i];
        }
    }
    return poses;
}
