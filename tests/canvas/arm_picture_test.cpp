/*
 * Checks how an arm's world points become canvas pixels: link lines, joint discs and the brush
 * disc. The tests start from the start pose, run the kinematics and then overwrite single points,
 * so that rounding and range limits can be tried with coordinates no real pose reaches. Two
 * answers to huge or non-finite points are pinned: arm_is_drawable reports them, while picture_arm
 * clamps them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/arm_picture.h"
#include "tests/support/arm_fixture.h"

TEST(ArmPicture, StartPose) {
    CapturedSession s;
    // Only the brush depends on painting. Its centre stays at 475,145: a diameter of 20 puts the
    // corner at 465,135 and a diameter of 10 puts it at 470,140.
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
        EXPECT_EQ(p.brush.corner, painting ? (CanvasPoint{465, 135}) : (CanvasPoint{470, 140}));
        EXPECT_EQ(p.brush.diameter, painting ? 20 : 10);
    }
}

TEST(ArmPicture, LinesTruncateBeforeMappingAndDiscsAfter) {
    Arm arm = make_start_arm();
    forward_kinematics(arm);
    // Set after the kinematics, which would otherwise compute the tip anew. The line end truncates
    // first: -0.5 becomes 0, giving 475, and 100.5 becomes 100, giving 470 - 100 = 370. The disc
    // corner truncates last: 470 - 0.5 = 469.5 gives 469, and 465 - 100.5 = 364.5 gives 364.
    arm.links[3].end = {-0.5, 100.5};
    const ArmPicture p = picture_arm(arm, false);
    EXPECT_EQ(p.links[2].x2, 475);
    EXPECT_EQ(p.links[2].y2, 370);
    EXPECT_EQ(p.brush.corner, (CanvasPoint{469, 364}));
}

namespace {
Arm start_arm_with_tip(WorldPoint tip) {
    Arm arm = make_start_arm();
    forward_kinematics(arm);
    arm.links[3].end = tip;
    return arm;
}
}  // namespace

TEST(ArmPicture, OnlyFiniteArmsWithinIntPixelsAreDrawable) {
    const struct {
        WorldPoint tip;
        bool drawable;
    } cases[] = {
        {{-5.67, 324.9}, true},
        {{1e6, -1e6}, true},
        {{2147483600.0, 0}, false},   // trunc fits an int, trunc + 475 does not
        {{0, -2147483600.0}, false},  // 470 - y does not fit
        {{1e300, 0}, false},
        {{0, -HUGE_VAL}, false},
        {{std::nan(""), 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tip.x) + ", " + std::to_string(c.tip.y));
        EXPECT_EQ(arm_is_drawable(start_arm_with_tip(c.tip)), c.drawable);
    }
    Arm far_start = make_start_arm();
    forward_kinematics(far_start);
    // The tip is still in range here, so this fails only if the links' start points are checked as
    // well.
    far_start.links[2].start = {0, 3e9};
    EXPECT_FALSE(arm_is_drawable(far_start));
}

TEST(ArmPicture, PixelsBeyondIntAreClampedNotOverflowed) {
    // Mapped in int arithmetic (trunc + 475, 470 - trunc), several of these
    // overflow: undefined behaviour, which the sanitizer build stops at.
    const struct {
        const char* what;
        WorldPoint tip;
        int32_t line_x, line_y;
        CanvasPoint brush;
    } cases[] = {
        {"trunc fits, the mapped pixel does not",
         {2147483600.0, -2147483600.0},
         INT32_MAX,
         INT32_MAX,
         {INT32_MAX, INT32_MAX}},
        {"the mapped pixel fits: exact",
         {-2147483600.0, 2147483600.0},
         -2147483125,
         -2147483130,
         {-2147483130, -2147483135}},
        {"far beyond", {-1e300, 1e300}, INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN}},
        {"infinite", {HUGE_VAL, -HUGE_VAL}, INT32_MAX, INT32_MAX, {INT32_MAX, INT32_MAX}},
        {"not a number", {std::nan(""), std::nan("")}, INT32_MIN, INT32_MIN, {INT32_MIN, INT32_MIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Arm links count from 1 and picture links from 0, so the tip set on arm link 3 shows up
        // as the second end of picture link 2.
        const ArmPicture p = picture_arm(start_arm_with_tip(c.tip), false);
        EXPECT_EQ(p.links[2].x2, c.line_x);
        EXPECT_EQ(p.links[2].y2, c.line_y);
        EXPECT_EQ(p.brush.corner, c.brush);
        EXPECT_EQ(p.links[2].x1, 475);  // the rest of the arm as before
        EXPECT_EQ(p.links[2].y1, 220);
    }
}
