#include "client/mirror_loop.h"

#include <string>

#include "client/terminal_echo.h"

void apply_joint_state(ClientMirror& mirror, std::string_view message) {
    ArmSession& session = mirror.session;
    MirrorValues& values = mirror.mirror_values;
    parse_joint_state(message.data(), static_cast<int>(message.size()), values);
    session.console.write("Double test: " + format_mirror_values(values) + "\n");

    session.arm.links[0].params.angle = values.base;
    session.arm.links[1].params.angle = values.joint_1;
    session.arm.links[2].params.angle = values.joint_2;
    session.arm.links[3].params.angle = values.joint_3;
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
