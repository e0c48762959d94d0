#include "client/mirror_loop.h"

#include <string>

#include "canvas/arm_picture.h"
#include "client/connection_status.h"
#include "client/terminal_echo.h"
#include "wire/session_recording.h"

namespace {

void pose_arm(Arm& arm, const MirrorValues& values) {
    arm.links[0].params.angle = values.base;
    // As a zero turn of joint 1 leaves it (-0 becomes 0).
    arm.links[1].params.angle = values.joint_1 + 0.0;
    arm.links[2].params.angle = values.joint_2;
    arm.links[3].params.angle = values.joint_3;
}

// The arm posed with these values, its points computed; whether it can be drawn.
bool pose_trial(const ClientMirror& mirror, const MirrorValues& values, Arm& trial) {
    trial = mirror.session.arm;
    pose_arm(trial, values);
    mirror.kinematics(trial);
    return arm_is_drawable(trial);
}

// What the reader took, less the angles the arm cannot be drawn with (an angle
// beyond about 5.7e307 degrees has no finite radians). Such an angle counts as
// an unreadable field: it and every field after it keep their earlier values.
// posed is left as the arm posed with the values returned.
MirrorValues keep_drawable(const ClientMirror& mirror, const MirrorValues& before, const MirrorValues& read,
                           Arm& posed) {
    if (pose_trial(mirror, read, posed)) return read;  // every message the server writes: one kinematics run
    MirrorValues kept = before;
    kept.base = read.base;  // takes no part in the drawing
    int joints_kept = 0;
    Arm trial_arm;
    for (double MirrorValues::*joint : {&MirrorValues::joint_1, &MirrorValues::joint_2, &MirrorValues::joint_3}) {
        MirrorValues trial = kept;
        trial.*joint = read.*joint;
        if (!pose_trial(mirror, trial, trial_arm)) break;
        kept = trial;
        posed = trial_arm;
        ++joints_kept;
    }
    if (joints_kept == 3) kept.painting = read.painting;
    if (joints_kept == 0) pose_trial(mirror, kept, posed);
    return kept;
}

void report_dots(ClientMirror& mirror) {
    if (mirror.unreported_dots.empty()) return;
    if (mirror.on_dots_added) mirror.on_dots_added(mirror.unreported_dots);
    mirror.unreported_dots.clear();
}

}  // namespace

void apply_joint_state(ClientMirror& mirror, std::string_view message) {
    mirror.in_obstacle_run = false;
    report_dots(mirror);  // the recording keeps the stream's order
    ArmSession& session = mirror.session;
    MirrorValues& values = mirror.mirror_values;
    MirrorValues read = values;
    parse_joint_state(message.data(), static_cast<int>(message.size()), read);
    Arm posed;
    values = keep_drawable(mirror, values, read, posed);
    session.console.write("Double test: " + format_mirror_values(values) + "\n");

    take_posed_arm(session, posed);

    if (values.painting == 1) record_tip_dot(session, "added in drawing 0\n");
    if (mirror.on_applied) mirror.on_applied(message);
}

bool apply_dot(ClientMirror& mirror, CanvasPoint dot) {
    mirror.in_obstacle_run = false;
    if (!mirror.session.paint_trail.add(dot)) return false;
    mirror.unreported_dots.push_back(dot);
    if (mirror.unreported_dots.size() == kMostDotsPerLine) report_dots(mirror);
    return true;
}

void apply_obstacle(ClientMirror& mirror, const CanvasObstacle& obstacle) {
    if (!mirror.in_obstacle_run) mirror.session.obstacles.clear();
    mirror.in_obstacle_run = true;
    mirror.session.obstacles.push_back(obstacle);
}

void apply_clear(ClientMirror& mirror) {
    mirror.in_obstacle_run = false;
    report_dots(mirror);  // the recording keeps the stream's order
    mirror.session.paint_trail.clear();
    if (mirror.on_cleared) mirror.on_cleared();
}

bool handle_receive(ClientMirror& mirror, const char* bytes, int n) {
    Console& console = mirror.session.console;
    console.print("Bytes received: %d\n", n);
    if (n <= 0) return false;

    console.write(escape_for_terminal(bytes, n) + "\n");
    int messages = 0;
    int dots_added = 0;
    int obstacles = 0;
    int clears = 0;
    mirror.reassembly.feed(
        bytes,
        n,
        [&](std::string_view message) {
            apply_joint_state(mirror, message);
            ++messages;
        },
        [&](CanvasPoint dot) { dots_added += apply_dot(mirror, dot) ? 1 : 0; },
        [&](const CanvasObstacle& obstacle) {
            apply_obstacle(mirror, obstacle);
            ++obstacles;
        },
        [&] {
            apply_clear(mirror);
            console.write("Picture cleared\n");
            ++clears;
        },
        [&](const std::string& reason) {
            console.print("Refused by the server: %s\n", refusal_reason_text(reason).c_str());
            mirror.refusal = reason;
        });
    report_dots(mirror);
    if (dots_added > 0) console.print("Picture dots added: %d\n", dots_added);
    if (obstacles > 0) console.print("Obstacles: %zu\n", mirror.session.obstacles.size());
    if (messages > 0 || dots_added > 0 || obstacles > 0 || clears > 0) mirror.session.display.refresh();
    return true;
}

bool mirror_receive(ClientMirror& mirror, const std::function<int(char* buffer, int capacity)>& receive) {
    static std::vector<char> receive_buffer(kReceiveBufferSize);
    const int n = receive(receive_buffer.data(), kReceiveBufferSize);
    return handle_receive(mirror, receive_buffer.data(), n);
}

void forget_picture(ClientMirror& mirror) {
    ArmSession& session = mirror.session;
    session.paint_trail.clear();
    session.obstacles.clear();
    mirror.in_obstacle_run = false;
    session.arm = make_start_arm();
    forward_kinematics(session.arm);
    mirror.mirror_values = MirrorValues{};
    mirror.reassembly.reset();
    mirror.unreported_dots.clear();
}
