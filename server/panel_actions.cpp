#include "server/panel_actions.h"

#include "arm/reach.h"

namespace {
void publish(ServerPanel& panel) {
    if (panel.publish_state) panel.publish_state();
}

void hand_move(ServerPanel& panel) {
    if (panel.session.on_hand_move) panel.session.on_hand_move();
}
}  // namespace

void press_joint_button(ServerPanel& panel, int axis, double delta_degrees) {
    hand_move(panel);
    rotate_joint(panel.session, delta_degrees, axis);
    publish(panel);
}

void press_jog_button(ServerPanel& panel, double dx, double dy) {
    hand_move(panel);
    jog_tip(panel.session, dx, dy);
    // Kept on purpose: a reach that got there has published already, so a
    // reachable jog sends two identical messages. Clients, recorded sessions
    // and their replays have always seen two; the second costs one 10 ms
    // sender pass and changes nothing on the client's screen.
    publish(panel);
}

void toggle_painting(ServerPanel& panel) {
    ArmSession& session = panel.session;
    session.painting = !session.painting;
    session.console.write(session.painting ? "Begin painting\n" : "End painting\n");
    report_arm_state(panel);
    session.display.refresh();
}

void report_arm_state(ServerPanel& panel) {
    if (panel.board) panel.board->post(report_arm(panel.session.arm, panel.session.painting));
}

void press_clear(ServerPanel& panel) {
    ArmSession& session = panel.session;
    if (panel.publish_clear)
        panel.publish_clear();
    else
        session.paint_trail.clear();
    session.console.write("Picture cleared\n");
    session.display.refresh();
}

void toggle_delay(ServerPanel& panel) { panel.delayed_send = !panel.delayed_send; }
