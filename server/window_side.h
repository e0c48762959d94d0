// The server's window thread: the arm's session, its panel and window, and
// the executor of the controllers' commands.
//
// A command's road: the control port reads a line on the network thread
// into the mailbox (ControlQueue) and wakes the window (WindowHandoffs); the
// window thread runs it (ControlExecutor::run), each step an ordinary move
// whose state the panel queues for the viewers on the send queue
// (ServerLink), which wakes the network thread to write it out; the answer
// goes back to the control port by its lease (ControlService::answer), which
// writes it on the controller's socket.
#pragma once

#include "arm/arm_session.h"
#include "canvas/fltk_display.h"
#include "platform/display.h"
#include "server/control_executor.h"
#include "server/control_service.h"
#include "server/panel_actions.h"
#include "server/server_options.h"
#include "server/server_parts.h"
#include "server/server_window.h"
#include "server/window_handoffs.h"

class WindowSide {
public:
    // Builds the arm in its start-up pose (its line on the console), the
    // panel and the window, and wires the window's ends of the hand-offs.
    // control: none without --control.
    WindowSide(const ServerOptions& options, ServerConsoles& consoles, ServerMailboxes& mailboxes,
               const ServerScene& scene, WindowHandoffs& handoffs, ControlService* control);
    WindowSide(const WindowSide&) = delete;
    WindowSide& operator=(const WindowSide&) = delete;

    // Lets the network thread wake the event loop, and shows the window.
    void show();

private:
    void place_obstacles(const ServerScene& scene);
    void wire_panel(ServerLink& link, ArmBoard* board);
    void wire_window(ServerConsoles& consoles, WindowHandoffs& handoffs);

    FltkDisplay display_;
    HeldRefresh refresh_{display_};
    ArmSession session_;
    ServerPanel panel_{session_};
    ServerWindow window_{};
    // Runs a controller's commands (with --control) and the planned moves
    // of a Shift press on the canvas.
    ControlExecutor executor_;
};
