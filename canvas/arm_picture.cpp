#include "canvas/arm_picture.h"

#include <cmath>

ArmPicture picture_arm(const Arm& arm, bool painting) {
    ArmPicture picture{};
    for (int k = 1; k <= 3; ++k) {
        const Link& link = arm.links[k];
        picture.links[k - 1] = {line_window_x(link.start.x),
                                line_window_y(link.start.y),
                                line_window_x(link.end.x),
                                line_window_y(link.end.y)};
        picture.joints[k - 1] = {centred_box(link.start.x, link.start.y, 10), 10};
    }
    const WorldPoint tip = arm.tip();
    const int brush = painting ? 20 : 10;
    picture.brush = {centred_box(tip.x, tip.y, brush), brush};
    return picture;
}

namespace {
// Every pixel the picture takes from this point, formed in double as the
// picture forms it: the line end, and the corner and far edge of the largest
// disc drawn there (the 20-pixel brush).
bool point_is_drawable(WorldPoint p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    const WindowPoint line_end = to_window({std::trunc(p.x), std::trunc(p.y)});
    const WindowPoint centre = to_window(p);
    return fits_int(line_end.x) && fits_int(line_end.y) && fits_int(centre.x - 10) && fits_int(centre.x + 10) &&
           fits_int(centre.y - 10) && fits_int(centre.y + 10);
}
}  // namespace

bool arm_is_drawable(const Arm& arm) {
    for (int k = 1; k <= 3; ++k)
        if (!point_is_drawable(arm.links[k].start) || !point_is_drawable(arm.links[k].end)) return false;
    return true;
}
