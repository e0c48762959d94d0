// The server's window: the canvas, six joint buttons, four jog buttons and
// the Paint and Delay check buttons.
#pragma once

#include "canvas/arm_window.h"

#include "server/panel_actions.h"

ArmWindow* build_server_window(ServerPanel& panel);
