/*
 * Converts the arm's pose into window coordinates for drawing: three link lines and four joint
 * marks.
 */
#include "solo/painter_picture.h"

#include "solo/painter.h"

PainterPicture picturePainterArm(const SegmentArm& arm) {
    PainterPicture picture{};
    for (int k = 0; k < 3; ++k) {
        const LinkSegment& link = arm.links[k];
        picture.links[k] = {
            line_window_x(link.startX), line_window_y(link.startY), line_window_x(link.endX), line_window_y(link.endY)};
        picture.joints[k] = {centred_box(link.startX, link.startY, 10), 10};
    }
    // The last mark uses the same point that painting records as a dot.
    picture.joints[3] = {tipDot(arm), 10};
    return picture;
}
