/*
 * Holds the start pose and turns joint angles into world points. Lengths and angles are the input,
 * so a changed angle leaves the links' points stale until forward_kinematics runs again.
 */
#include "arm/arm.h"

#include "arm/matrix.h"

Arm make_start_arm() {
    Arm arm{};
    arm.links[0].params = {0, 0};
    arm.links[1].params = {kLinkLengths[0], 90};
    arm.links[2].params = {kLinkLengths[1], 0};
    arm.links[3].params = {kLinkLengths[2], 0};
    return arm;
}

namespace {
WorldPoint to_point(const Matrix& column) { return {column.at(0, 0), column.at(1, 0)}; }
}  // namespace

void forward_kinematics(Arm& arm) {
    auto& l = arm.links;
    const Matrix origin = origin_point();
    // Each transform pairs a joint's angle with the length of the link before it: the start pose
    // puts the joints near (0, 0), (0, 150) and (0, 250), the tip near (0, 325).
    const Matrix t1 = joint_transform(l[1].params.angle, l[0].params.length);
    const Matrix t2 = joint_transform(l[2].params.angle, l[1].params.length);
    const Matrix t3 = joint_transform(l[3].params.angle, l[2].params.length);
    const Matrix t4 = joint_transform(0, l[3].params.length);

    const Matrix t12 = t1.multiply(t2);
    const Matrix t123 = t12.multiply(t3);
    const Matrix t1234 = t123.multiply(t4);

    l[1].start = to_point(t1.multiply(origin));
    l[1].end = l[2].start = to_point(t12.multiply(origin));
    l[2].end = l[3].start = to_point(t123.multiply(origin));
    l[3].end = to_point(t1234.multiply(origin));
}

JointAngles joint_angles(const Arm& arm) {
    return {arm.links[1].params.angle, arm.links[2].params.angle, arm.links[3].params.angle};
}
