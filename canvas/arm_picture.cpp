#include "canvas/arm_picture.h"

ArmPicture picture_arm(const Arm& arm, bool painting) {
    ArmPicture picture{};
    for (int k = 1; k <= 3; ++k) {
        const Link& link = arm.links[k];
        picture.links[k - 1] = {truncate_to_int(link.start.x) + kJointWindowX,
                                kJointWindowY - truncate_to_int(link.start.y),
                                truncate_to_int(link.end.x) + kJointWindowX,
                                kJointWindowY - truncate_to_int(link.end.y)};
        picture.joints[k - 1] = {centred_box(link.start.x, link.start.y, 10), 10};
    }
    const WorldPoint tip = arm.tip();
    const int brush = painting ? 20 : 10;
    picture.brush = {centred_box(tip.x, tip.y, brush), brush};
    return picture;
}
