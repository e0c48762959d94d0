// The server's window: the canvas, six joint buttons, four jog buttons, the
// Paint and Delay check buttons, the Clear button (also Ctrl+N), and below
// the canvas two lines: how many viewers watch, and the controller holding
// the arm.
#pragma once

#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>

#include "canvas/arm_window.h"

#include "server/panel_actions.h"

struct ServerWindow {
    ArmWindow* window;
    Fl_Check_Button* paint;
    Fl_Box* controller;  // empty while no controller holds the arm
    Fl_Box* viewers;     // "Viewers: ..."
};

ServerWindow build_server_window(ServerPanel& panel);

// The Paint check button shows the brush switched by a controller.
void show_painting(ServerWindow& window, bool painting);

// "Controlled from ADDR", or nothing when address is empty.
void show_controller(ServerWindow& window, const std::string& address);

// The viewers line (viewer_status_text).
void show_viewers(ServerWindow& window, const std::string& text);
