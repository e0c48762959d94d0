#include "canvas/obstacle_picture.h"

#include <algorithm>

namespace {

// The pixels from x1 to x2 and y1 to y2 (inclusive) that lie on the canvas;
// 64-bit so that no 32-bit coordinate overflows.
PixelBox cut_box(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int width, int height) {
    x1 = std::max<int64_t>(x1, 0);
    y1 = std::max<int64_t>(y1, 0);
    x2 = std::min<int64_t>(x2, width - 1);
    y2 = std::min<int64_t>(y2, height - 1);
    if (x1 > x2 || y1 > y2) return {};
    return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1 + 1), static_cast<int>(y2 - y1 + 1)};
}

}  // namespace

ObstaclePicture picture_obstacle(const CanvasObstacle& obstacle, int width, int height) {
    const int64_t left = obstacle.left, top = obstacle.top, right = obstacle.right, bottom = obstacle.bottom;
    ObstaclePicture picture;
    picture.outline = cut_box(left, top, right, bottom, width, height);
    picture.inside = cut_box(left + 1, top + 1, right - 1, bottom - 1, width, height);
    return picture;
}
