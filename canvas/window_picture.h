// Ctrl+S in the arm windows: what the window shows, saved as a PNG file in the
// working directory, and one console line saying where or why not.
#pragma once

#include <string>

#include <FL/Fl_Window.H>

#include "canvas/canvas_snapshot.h"
#include "platform/console.h"

// The window's pixels as shown, once everything pending has been drawn.
RgbPicture read_window_picture(Fl_Window& window);

// Saves the window's picture as tintlimb-<program>-<date>-<time>.png and
// prints "Saved <file>" or "Could not save <file>: <reason>". The program goes
// on either way.
void save_window_picture(Fl_Window& window, const std::string& program, Console& console);
