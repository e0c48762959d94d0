/*
 * Checks how an obstacle's rectangle becomes two pixel boxes, its outline and its inside, both cut
 * to a 950 by 692 canvas. Edges are inclusive, so 10 to 110 is 101 pixels wide.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "canvas/obstacle_picture.h"

// Found by argument lookup: PixelBox lives in the global namespace.
static bool operator==(const PixelBox& a, const PixelBox& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
// Lets GoogleTest print a box's numbers in a failure message instead of its raw bytes.
void PrintTo(const PixelBox& b, std::ostream* out) {
    *out << "{" << b.x << "," << b.y << "," << b.w << "," << b.h << "}";
}

TEST(ObstaclePicture, EdgesAndInsideCutToTheCanvas) {
    const struct {
        const char* what;
        CanvasObstacle obstacle;
        PixelBox outline;
        PixelBox inside;
    } cases[] = {
        {"edges inclusive, the open inside", {10, 20, 110, 80, 1}, {10, 20, 101, 61}, {11, 21, 99, 59}},
        {"two pixels wide: edges only", {10, 20, 11, 80, 1}, {10, 20, 2, 61}, {}},
        {"three wide: a one-pixel inside", {10, 20, 12, 22, 1}, {10, 20, 3, 3}, {11, 21, 1, 1}},
        {"over the top-left corner", {-5, -5, 3, 4, 1}, {0, 0, 4, 5}, {0, 0, 3, 4}},
        {"over the bottom-right corner", {940, 680, 2000, 3000, 1}, {940, 680, 10, 12}, {941, 681, 9, 11}},
        {"the widest 32-bit obstacle",
         {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1},
         {0, 0, 950, 692},
         {0, 0, 950, 692}},
        {"wholly off the canvas", {950, 0, 990, 10, 1}, {}, {}},
        {"its edge alone on the canvas", {-10, 5, 0, 9, 1}, {0, 5, 1, 5}, {}},
    };
    for (const auto& c : cases) {
        // The inside is taken from the uncut edges: -5 to 3 leaves -4 to 2, cut to 0 to 2, three
        // pixels. Shrinking the cut outline would wrongly lose column 0.
        const ObstaclePicture picture = picture_obstacle(c.obstacle, 950, 692);
        EXPECT_EQ(picture.outline, c.outline) << c.what;
        EXPECT_EQ(picture.inside, c.inside) << c.what;
    }
}
