#include "solo/painter_picture.h"

#include "solo/painter.h"

PainterPicture picturePainterArm(const SegmentArm& arm) {
    PainterPicture picture{};
    for (int k = 0; k < 3; ++k) {
        const LinkSegment& link = arm.links[k];
        picture.links[k] = {truncate_to_int(link.startX) + kJointWindowX, kJointWindowY - truncate_to_int(link.startY),
                            truncate_to_int(link.endX) + kJointWindowX, kJointWindowY - truncate_to_int(link.endY)};
        picture.joints[k] = {centred_box(link.startX, link.startY, 10), 10};
    }
    picture.joints[3] = {tipDot(arm), 10};
    return picture;
}
