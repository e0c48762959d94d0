/*
 * Checks the pixels picture_arm derives from an arm: first the upright start pose with the brush
 * up and down, then a hand-set tip for which the two truncation orders give different results.
 */
#include <gtest/gtest.h>

#include "canvas/arm_picture.h"
#include "tests/support/arm_fixture.h"

TEST(ArmPicture, StartPose) {
    CapturedSession s;
    for (bool painting : {false, true}) {
        const ArmPicture p = picture_arm(s.session.arm, painting);
        const PixelLine lines[] = {{475, 470, 475, 320}, {475, 320, 475, 220}, {475, 220, 475, 145}};
        const CanvasPoint joints[] = {{470, 465}, {470, 315}, {470, 215}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p.links[k].x1, lines[k].x1);
            EXPECT_EQ(p.links[k].y1, lines[k].y1);
            EXPECT_EQ(p.links[k].x2, lines[k].x2);
            EXPECT_EQ(p.links[k].y2, lines[k].y2);
            EXPECT_EQ(p.joints[k].corner, joints[k]);
            EXPECT_EQ(p.joints[k].diameter, 10);
        }
        // Both discs centre on the tip pixel (475, 145): 465 + 10 or 470 + 5 across, 135 + 10 or
        // 140 + 5 down.
        EXPECT_EQ(p.brush.corner, painting ? (CanvasPoint{465, 135}) : (CanvasPoint{470, 140}));
        EXPECT_EQ(p.brush.diameter, painting ? 20 : 10);
    }
}

TEST(ArmPicture, LinesTruncateBeforeMappingAndDiscsAfter) {
    Arm arm = make_start_arm();
    forward_kinematics(arm);
    arm.links[3].end = {-0.5, 100.5};
    const ArmPicture p = picture_arm(arm, false);
    // The line cuts (-0.5, 100.5) to (0, 100) first, giving 470 - 100 = 370; the disc cuts 469.5
    // and 364.5 afterwards.
    EXPECT_EQ(p.links[2].x2, 475);
    EXPECT_EQ(p.links[2].y2, 370);
    EXPECT_EQ(p.brush.corner, (CanvasPoint{469, 364}));
}
