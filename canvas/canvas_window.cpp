/*
 * Stacks the canvas widgets over a background box in the order FLTK draws them; two keep a
 * reference to session, which must outlive the window.
 */
#include "canvas/canvas_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_PNG_Image.H>

#include <cstdlib>

#include "canvas/arm_window.h"
#include "canvas/canvas_widgets.h"
#include "platform/command_line.h"
#include "platform/data_files.h"

ArmWindow* build_canvas_window(const char* title, const char* background_file, ArmSession& session) {
    // Constructing the window opens it as the current group, so the widgets created below become
    // its children.
    auto* window = new ArmWindow(10, 10, 950, 692, title);
    // Another place when asked (scripts/run.sh puts the client beside the server).
    if (const auto at = parse_window_position(std::getenv("TINTLIMB_WINDOW_POSITION")))
        window->position(at->first, at->second);
    auto* background = new Fl_Box(0, 0, 950, 700, "");
    auto* picture = new Fl_PNG_Image(locate_data_file(background_file).c_str());
    // The box does not own its image, so only one that failed to load is deleted.
    if (picture->fail() == 0)
        background->image(picture);
    else
        delete picture;
    new arm_canvas::FillBoxBackground(31, 31, 888, 486, session);
    new arm_canvas::Drawing(1, 1, 4, 5, session);
    new arm_canvas::CreateBase(450, 470, 50, 30);
    return window;
}
