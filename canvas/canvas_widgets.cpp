#include "canvas/canvas_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "arm/reach.h"
#include "canvas/arm_picture.h"
#include "canvas/pixel_drawing.h"

namespace arm_canvas {

FillBoxBackground::FillBoxBackground(int x, int y, int w, int h, ArmSession& session)
    : Fl_Widget(x, y, w, h), session_(session) {}

void FillBoxBackground::draw() {}  // the background picture shows through

int FillBoxBackground::handle(int event) {
    if (event == FL_PUSH) planned_gesture_ = session_.on_shift_press && (Fl::event_state() & FL_SHIFT);
    if (planned_gesture_) {
        // The whole gesture plans one way to where it was pressed.
        if (event == FL_PUSH) session_.on_shift_press(Fl::event_x(), Fl::event_y());
        return 1;
    }
    if (event == FL_PUSH || event == FL_DRAG) {
        if (session_.on_hand_move) session_.on_hand_move();
        canvas_pointer(session_, Fl::event_x(), Fl::event_y());
    }
    return 1;  // taking the push keeps the drags of the gesture coming here
}

Drawing::Drawing(int x, int y, int w, int h, ArmSession& session) : Fl_Widget(x, y, w, h), session_(session) {}

void Drawing::draw() {
    // The picture, the widgets below, the obstacles and the trail come from one kept image.
    backdrop_.draw(*this, session_.paint_trail, session_.obstacles);

    const ArmPicture picture = picture_arm(session_.arm, session_.painting);
    draw_white_lines(picture.links);
    draw_white_discs(picture.joints);
    draw_white_discs(&picture.brush, 1);
}

CreateBase::CreateBase(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

void CreateBase::draw() {
    fl_color(255, 255, 255);
    fl_rectf(x(), y(), w(), h());
}

}  // namespace arm_canvas
