// The server's window: the canvas, six joint buttons, four jog buttons and
// the Paint and Delay check buttons.
#pragma once

#include <FL/Fl_Double_Window.H>

#include "server/panel_actions.h"

Fl_Double_Window* build_server_window(ServerPanel& panel);
