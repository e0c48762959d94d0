// The server's window: the canvas, six joint buttons, four jog buttons, the
// Paint and Delay check buttons, the Clear button (also Ctrl+N), the Release
// button while a controller holds the arm, and below the canvas three
// lines: how many viewers watch, the controller holding the arm, and the
// last refusal or failure for a few seconds.
#pragma once

#include <string>

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>

#include "canvas/arm_window.h"

#include "server/panel_actions.h"

struct ServerWindow {
    ArmWindow* window;
    Fl_Check_Button* paint;
    Fl_Box* controller;  // empty while no controller holds the arm
    Fl_Box* viewers;     // "Viewers: ..."
    Fl_Button* release;  // shown while a controller holds the arm
    Fl_Box* notice;      // the last refusal or failure, for a while
};

ServerWindow build_server_window(ServerPanel& panel);

// The Paint check button shows the brush switched by a controller.
void show_painting(ServerWindow& window, bool painting);

// "Controlled from ADDR", or nothing when address is empty.
void show_controller(ServerWindow& window, const std::string& address);

// The notice line (StatusNotice); empty clears it.
void show_notice(ServerWindow& window, const std::string& text);

// The viewers line (viewer_status_text).
void show_viewers(ServerWindow& window, const std::string& text);
