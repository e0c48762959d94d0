/*
 * Checks how the arm maps to window pixels: x is shifted by 475, y is subtracted from 470, and
 * each disc's corner lies 5 left of and above its point.
 */
#include <gtest/gtest.h>

#include "solo/painter_picture.h"

TEST(PainterPicture, InitialPoseAndTheTwoTruncations) {
    SegmentArm arm;
    PainterPicture picture = picturePainterArm(arm);
    const int lines[3][4] = {{475, 470, 475, 320}, {475, 320, 475, 220}, {475, 220, 475, 145}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(picture.links[k].x1, lines[k][0]);
        EXPECT_EQ(picture.links[k].y1, lines[k][1]);
        EXPECT_EQ(picture.links[k].x2, lines[k][2]);
        EXPECT_EQ(picture.links[k].y2, lines[k][3]);
    }
    // Three link starts and the tip make four discs. The tip at (0, 325) maps to (475, 145), so
    // its corner is (470, 140).
    const CanvasPoint discs[4] = {{470, 465}, {470, 315}, {470, 215}, {470, 140}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(picture.joints[k].corner, discs[k]);
        EXPECT_EQ(picture.joints[k].diameter, 10);
    }

    // A tip at x = -0.5: the line truncates first (0 + 475), the disc maps
    // first and truncates after (-0.5 + 475 - 5 = 469.5, so 469).
    arm.links[2].endX = -0.5;
    picture = picturePainterArm(arm);
    EXPECT_EQ(picture.links[2].x2, 475);
    EXPECT_EQ(picture.joints[3].corner.x, 469);
}
