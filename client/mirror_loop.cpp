#include "client/mirror_loop.h"

#include <string>

#include "canvas/arm_picture.h"
#include "client/terminal_echo.h"

namespace {

void pose_arm(Arm& arm, const MirrorValues& values) {
    arm.links[0].params.angle = values.base;
    arm.links[1].params.angle = values.joint_1;
    arm.links[2].params.angle = values.joint_2;
    arm.links[3].params.angle = values.joint_3;
}

bool drawable_with(const Arm& arm, const MirrorValues& values) {
    Arm trial = arm;
    pose_arm(trial, values);
    forward_kinematics(trial);
    return arm_is_drawable(trial);
}

// What the reader took, less the angles the arm cannot be drawn with (an angle
// beyond about 5.7e307 degrees has no finite radians). Such an angle counts as
// an unreadable field: it and every field after it keep their earlier values.
MirrorValues keep_drawable(const Arm& arm, const MirrorValues& before, const MirrorValues& read) {
    if (drawable_with(arm, read)) return read;  // every message the server writes
    MirrorValues kept = before;
    kept.base = read.base;  // takes no part in the drawing
    for (double MirrorValues::*joint : {&MirrorValues::joint_1, &MirrorValues::joint_2, &MirrorValues::joint_3}) {
        MirrorValues trial = kept;
        trial.*joint = read.*joint;
        if (!drawable_with(arm, trial)) return kept;
        kept = trial;
    }
    kept.painting = read.painting;
    return kept;
}

}  // namespace

void apply_joint_state(ClientMirror& mirror, std::string_view message) {
    ArmSession& session = mirror.session;
    MirrorValues& values = mirror.mirror_values;
    MirrorValues read = values;
    parse_joint_state(message.data(), static_cast<int>(message.size()), read);
    values = keep_drawable(session.arm, values, read);
    session.console.write("Double test: " + format_mirror_values(values) + "\n");

    pose_arm(session.arm, values);
    rotate_joint(session, 0.0, 0);

    if (values.painting == 1) record_tip_dot(session, "added in drawing 0\n");
    session.display.refresh();
    if (mirror.on_applied) mirror.on_applied(message);
}

bool handle_receive(ClientMirror& mirror, const char* bytes, int n) {
    Console& console = mirror.session.console;
    console.print("Bytes received: %d\n", n);
    if (n <= 0) return false;

    console.write(escape_for_terminal(bytes, n) + "\n");
    mirror.reassembly.feed(bytes, n, [&mirror](std::string_view message) { apply_joint_state(mirror, message); });
    return true;
}

bool mirror_receive(ClientMirror& mirror, const std::function<int(char* buffer, int capacity)>& receive) {
    char receive_buffer[kReceiveBufferSize];
    const int n = receive(receive_buffer, kReceiveBufferSize);
    return handle_receive(mirror, receive_buffer, n);
}
