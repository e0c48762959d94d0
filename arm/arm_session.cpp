/*
 * Applies moves to a session's arm: new angles, forward kinematics, a dot if the brush is down,
 * then usually a refresh. The dot is read from the computed tip, so the kinematics must come
 * first. Of the moves here, rotate_joint alone consults blocked_by; pose_joints and take_posed_arm
 * apply their pose unasked.
 */
#include "arm/arm_session.h"

ArmSession::ArmSession(Console& console_, DisplayRefresh& display_)
    : arm(make_start_arm()), console(console_), display(display_) {
    // Gives the links their first computed points. With blocked_by still empty and painting false,
    // this turn cannot be refused and leaves no dot.
    rotate_joint(*this, 0.0, 0);
}

void record_tip_dot(ArmSession& session, const char* line) {
    const WorldPoint tip = session.arm.tip();
    const CanvasPoint dot = dot_at(tip.x, tip.y);
    if (session.paint_trail.contains(dot)) return;
    session.console.write(line);
    session.paint_trail.add(dot);
}

namespace {

// The dot of the after-move update: with the brush down.
void record_move_dot(ArmSession& session) {
    if (session.painting) record_tip_dot(session, "added in drawing 0\n");
}

}  // namespace

bool report_blocked(ArmSession& session, const Arm& after) {
    if (!session.blocked_by) return false;
    const std::optional<int> obstacle = session.blocked_by(session.arm, after);
    if (!obstacle) return false;
    session.console.print("Blocked by obstacle %d\n", *obstacle);
    if (session.on_blocked) session.on_blocked(*obstacle);
    return true;
}

void rotate_joint(ArmSession& session, double delta_degrees, int axis) {
    session.console.print("rotate %f along %d axis\n", delta_degrees, axis);
    if (session.blocked_by) {
        // Tried on a copy, so a refusal leaves the session's arm untouched, though the rotate line
        // is already printed.
        Arm after = session.arm;
        if (axis >= 0 && axis <= 2) after.links[axis + 1].params.angle += delta_degrees;
        forward_kinematics(after);
        if (report_blocked(session, after)) return;
    }
    if (axis >= 0 && axis <= 2) session.arm.links[axis + 1].params.angle += delta_degrees;
    forward_kinematics(session.arm);

    record_move_dot(session);
    session.display.refresh();
}

void pose_joints(ArmSession& session, const std::array<double, 3>& angles) {
    for (int axis = 0; axis < 3; ++axis) {
        double& angle = session.arm.links[axis + 1].params.angle;
        if (angle == angles[axis]) continue;
        session.console.print("rotate %f along %d axis\n", angles[axis] - angle, axis);
        // Assigned, not added as a difference, so rounding cannot leave the angle slightly off the
        // requested value.
        angle = angles[axis];
    }
    forward_kinematics(session.arm);

    record_move_dot(session);
    session.display.refresh();
}

void take_posed_arm(ArmSession& session, const Arm& posed) {
    session.console.print("rotate %f along %d axis\n", 0.0, 0);
    session.arm = posed;
    record_move_dot(session);
}
