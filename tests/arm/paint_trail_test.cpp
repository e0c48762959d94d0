/*
 * Checks the list of painted dots on its own, then as joint turns fill it through a session. A dot
 * is a pixel corner computed from the tip, and add reports whether that pixel is new, which
 * decides whether a turn leaves a trace.
 */
#include <gtest/gtest.h>

#include "tests/support/arm_fixture.h"

TEST(PaintTrail, KeepsInsertionOrderWithoutDuplicates) {
    PaintTrail trail;
    EXPECT_TRUE(trail.add({5, 6}));
    EXPECT_TRUE(trail.add({6, 5}));
    EXPECT_FALSE(trail.add({5, 6}));
    EXPECT_TRUE(trail.add({-1, 6}));
    ASSERT_EQ(trail.size(), 3u);
    EXPECT_EQ(trail.dots()[0], (CanvasPoint{5, 6}));
    EXPECT_EQ(trail.dots()[1], (CanvasPoint{6, 5}));
    EXPECT_EQ(trail.dots()[2], (CanvasPoint{-1, 6}));
}

TEST(PaintTrail, DotIsTheTruncatedCornerOfATenPixelBox) {
    // The dot is (470 + x, 465 - y) cut toward zero: (-5.67, 324.95) gives 464.33 and 140.05,
    // hence (464, 140).
    const struct {
        double x, y;
        CanvasPoint dot;
    } cases[] = {
        {0, 325, {470, 140}},
        {-0.5, 0, {469, 465}},
        {0.999, 0.999, {470, 464}},
        {-5.67, 324.95, {464, 140}},
        {-470.5, 0, {0, 465}},  // -0.5 truncates toward zero
    };
    for (const auto& c : cases) EXPECT_EQ(dot_at(c.x, c.y), c.dot) << c.x << "," << c.y;
}

TEST(PaintTrail, MovesWithTheBrushDownLeaveOneDotPerNewPixel) {
    CapturedSession s;
    s.session.painting = true;
    s.reset_outputs();
    rotate_joint(s.session, 1, 0);
    EXPECT_EQ(s.console.text(), "rotate 1.000000 along 0 axis\nadded in drawing 0\n");
    for (int i = 0; i < 10; ++i) {
        rotate_joint(s.session, -1, 0);
        rotate_joint(s.session, 1, 0);
    }
    // The tip only alternates between two poses, upright and leaning by 1 degree, so 21 turns
    // leave two dots yet still refresh 21 times.
    EXPECT_EQ(s.session.paint_trail.size(), 2u);
    EXPECT_EQ(s.display.refreshes, 21);

    // A fraction of a degree on joint 3 stays within the same pixel.
    s.reset_outputs();
    rotate_joint(s.session, 0.001, 2);
    EXPECT_EQ(s.console.text(), "rotate 0.001000 along 2 axis\n");
    EXPECT_EQ(s.session.paint_trail.size(), 2u);
}

TEST(PaintTrail, NoDotsWhileTheBrushIsUp) {
    CapturedSession s;
    for (int i = 0; i < 20; ++i) rotate_joint(s.session, 3, i % 3);
    EXPECT_EQ(s.session.paint_trail.size(), 0u);
}

TEST(PaintTrail, ClearingForgetsEveryDotAndGivesItsMemoryBack) {
    PaintTrail trail;
    const std::size_t empty = trail.bytes_held();
    // Fills a grid 400 wide and 50 high, so all 20000 dots are distinct and none is dropped as a
    // repeat.
    for (int i = 0; i < 20000; ++i) trail.add({i % 400, i / 400});
    // The dots alone need 20000 * sizeof(CanvasPoint); the strict comparison expects the trail to
    // count more than that.
    EXPECT_GT(trail.bytes_held(), empty + 20000 * sizeof(CanvasPoint));
    trail.clear();
    EXPECT_EQ(trail.size(), 0u);
    EXPECT_FALSE(trail.contains({0, 0}));
    EXPECT_EQ(trail.clears(), 1u);
    EXPECT_LE(trail.bytes_held(), empty) << "not just emptied: the storage is gone";
    EXPECT_TRUE(trail.add({0, 0})) << "a cleared pixel can be painted again";
}
