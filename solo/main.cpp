// tintlimb: a single-window painter. Six buttons turn the arm's joints a degree
// at a time, a push or drag on the canvas sends the brush tip to the pointer,
// and the Paint button puts the brush down or lifts it.
#include <FL/Fl.H>

#include <iostream>

#include "canvas/fltk_display.h"
#include "canvas/window_picture.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "solo/painter.h"
#include "solo/painter_window.h"

namespace {

StdoutConsole console;
FltkDisplay refresher;  // every move ends by showing its new pose at once

const ProgramAbout kAbout{"tintlimb",
                          "Usage: tintlimb [OPTION]\n"
                          "A painter with a three-joint arm: buttons turn the joints a degree at a time,\n"
                          "a push or drag on the canvas sends the brush tip to the pointer, and Paint\n"
                          "puts the brush down or lifts it. Ctrl+S saves the window's picture as a PNG\n"
                          "file in the working directory.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"};

}  // namespace

int main(int argc, char** argv) {
    const CommandLine command_line = read_command_line(argc, argv, kAbout, {}, 0, std::cout, std::cerr);
    if (!command_line.proceed) return command_line.exit_status;

    static Painter painter(console, refresher);
    ArmWindow* window = buildPainterWindow(painter);
    window->on_save_key = [window] { save_window_picture(*window, "painter", console); };
    window->show();
    return Fl::run();
}
