#include "solo/painter_widgets.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "canvas/pixel_drawing.h"
#include "solo/painter_picture.h"
#include "solo/reach_point.h"

namespace painter_canvas {

Painter* shownPainter = nullptr;

void FillBackground::draw() {
    fl_color(178, 207, 59);
    fl_rectf(0, 0, w(), h());
}

void FillBoxBackground::draw() {
    fl_color(64, 79, 89);
    fl_rectf(x(), y(), w(), h());
}

int FillBoxBackground::handle(int event) {
    if ((event == FL_PUSH || event == FL_DRAG) && shownPainter)
        canvasPointer(*shownPainter, Fl::event_x(), Fl::event_y());
    // Taking every event keeps the drags of a gesture coming here after the
    // pointer leaves the canvas.
    return 1;
}

void Drawing::draw() {
    if (!shownPainter) return;
    // The backgrounds, the frames and the dots come from one kept image.
    backdrop.draw(*this, shownPainter->paintDots);

    const PainterPicture picture = picturePainterArm(shownPainter->arm);
    draw_white_lines(picture.links);
    draw_white_discs(picture.joints);
}

void CreateBase::draw() {
    fl_color(255, 255, 255);
    fl_rectf(x(), y(), w(), h());
}

}  // namespace painter_canvas
