#include "solo/segment_arm.h"

#include <cmath>

#include "arm/matrix.h"

WorldPoint rotateAbout(double x, double y, double degrees, double px, double py) {
    // A joint transform about the pivot: the rotation, then the pivot's offset.
    Matrix turn = joint_transform(degrees, px);
    turn.m[1][3] = py;

    Matrix offset(4, 1);
    offset.m[0][0] = x - px;
    offset.m[1][0] = y - py;
    offset.m[2][0] = 0;
    offset.m[3][0] = 1;

    const Matrix turned = turn.multiply(offset);
    return {turned.m[0][0], turned.m[1][0]};
}

double linkFloor(int32_t index) { return index == 0 ? 0 : -50; }

namespace {

// At or above the floor, and finite: a garbage angle must never reach the
// stored coordinates.
bool acceptable(WorldPoint p, double floor) { return std::isfinite(p.x) && p.y >= floor && std::isfinite(p.y); }

}  // namespace

std::optional<SegmentEnds> rotateSegment(const LinkSegment& link, double degrees, double px, double py) {
    const double floor = linkFloor(link.index);
    const WorldPoint start = rotateAbout(link.startX, link.startY, degrees, px, py);
    if (!acceptable(start, floor)) return std::nullopt;
    const WorldPoint end = rotateAbout(link.endX, link.endY, degrees, px, py);
    if (!acceptable(end, floor)) return std::nullopt;
    return SegmentEnds{start.x, start.y, end.x, end.y};
}
