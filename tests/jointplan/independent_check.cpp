/*
 * Judges arm poses and motions against boxes for the planner tests. A motion becomes evenly spaced
 * poses, a pose becomes three link segments, and each segment is tested against the boxes grown by
 * the margin until one hits. The boxes are open, so merely touching an edge is no hit.
 */
#include "tests/jointplan/independent_check.h"

#include <algorithm>
#include <cmath>

#include "arm/arm.h"

namespace {

std::array<WorldPoint, 4> points_of(const ArmBody& body, const JointAngles& angles) {
    Arm arm = make_start_arm();
    for (int i = 0; i < 3; ++i) arm.links[i + 1].params = {body.lengths[i], angles[i]};
    forward_kinematics(arm);
    return {arm.links[1].start, arm.links[2].start, arm.links[3].start, arm.links[3].end};
}

// Positive when c lies left of the direction a to b, zero on the line: (0,0), (2,0), (1,1) gives
// 2.
double cross(WorldPoint a, WorldPoint b, WorldPoint c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

bool crosses_open_box(WorldPoint a, WorldPoint b, double l, double bottom, double r, double top) {
    // A negative margin can turn a small box inside out; such a box holds no points.
    if (!(l < r && bottom < top)) return false;
    // Separated along x or y.
    if (std::max(a.x, b.x) <= l || std::min(a.x, b.x) >= r) return false;
    if (std::max(a.y, b.y) <= bottom || std::min(a.y, b.y) >= top) return false;
    // Separated by the segment's own line: every corner on one closed side.
    const WorldPoint corners[4] = {{l, bottom}, {r, bottom}, {r, top}, {l, top}};
    bool all_left = true;
    bool all_right = true;
    for (const WorldPoint& c : corners) {
        const double side = cross(a, b, c);
        all_left = all_left && side >= 0;
        all_right = all_right && side <= 0;
    }
    // For a segment of zero length every side is 0 and both flags stay true. The range tests above
    // have already put that point strictly inside the box, so it counts as a hit.
    return !(all_left || all_right) || (a.x == b.x && a.y == b.y);
}

bool pose_hits(const ArmBody& body, const JointAngles& angles, const std::vector<WorldBox>& obstacles, double margin) {
    const auto p = points_of(body, angles);
    for (const WorldBox& o : obstacles) {
        const double l = o.low_x - margin;
        const double r = o.high_x + margin;
        const double bottom = o.low_y - margin;
        const double top = o.high_y + margin;
        for (int k = 0; k < 3; ++k)
            if (crosses_open_box(p[k], p[k + 1], l, bottom, r, top)) return true;
    }
    return false;
}

bool sampled_motion_hits(const ArmBody& body, const JointAngles& from, const JointAngles& to,
                         const std::vector<WorldBox>& obstacles, double margin) {
    const double reach = body.lengths[0] + body.lengths[1] + body.lengths[2];
    double sweep = 0;
    // Overestimates the path of any point: 3.15 exceeds pi, and every joint is given the full
    // reach as its lever. A 90 degree turn at reach 325 gives about 512 pixels, hence 10238
    // samples.
    for (int i = 0; i < 3; ++i) sweep += std::fabs(to[i] - from[i]) * 3.15 / 180 * reach;
    // At least one, so that equal ends do not divide by zero below.
    const int samples = std::max(1, int(std::ceil(sweep / 0.05)));
    for (int s = 0; s <= samples; ++s) {
        const double t = double(s) / samples;
        const JointAngles pose{
            from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), from[2] + t * (to[2] - from[2])};
        if (pose_hits(body, pose, obstacles, margin)) return true;
    }
    return false;
}
