#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "solo/segment_arm.h"
#include "tests/solo/painter_fixture.h"

namespace {

bool sameBits(const LinkSegment& a, const LinkSegment& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(SegmentArm, StartsPointingStraightUp) {
    const SegmentArm arm;
    const double expected[3][4] = {{0, 0, 0, 150}, {0, 150, 0, 250}, {0, 250, 0, 325}};
    for (int k = 0; k < 3; ++k) {
        const LinkSegment& l = arm.links[k];
        EXPECT_EQ(l.index, k);
        EXPECT_EQ(l.startX, expected[k][0]);
        EXPECT_EQ(l.startY, expected[k][1]);
        EXPECT_EQ(l.endX, expected[k][2]);
        EXPECT_EQ(l.endY, expected[k][3]);
    }
}

TEST(RotateAbout, TurnsCounterClockwiseAboutThePivot) {
    // A quarter turn about (10, 20) takes a point 5 to the right of the pivot
    // to 5 above it; the pivot itself stays exactly where it is.
    const WorldPoint quarter = rotateAbout(15, 20, 90, 10, 20);
    EXPECT_NEAR(quarter.x, 10, 1e-7);
    EXPECT_NEAR(quarter.y, 25, 1e-12);
    const WorldPoint pivot = rotateAbout(10, 20, 37, 10, 20);
    EXPECT_EQ(pivot.x, 10);
    EXPECT_EQ(pivot.y, 20);
    // The shortened pi shows: a quarter turn of (0, 150) about the origin
    // leaves x at 150 * -cos(r), not 0.
    const WorldPoint shortened = rotateAbout(150, 0, 90, 0, 0);
    EXPECT_GT(shortened.x, 2e-7);
    EXPECT_LT(shortened.x, 3e-7);
}

TEST(RotateSegment, FloorsAcceptTheFloorItselfAndRefuseBelow) {
    // A zero turn leaves the coordinates exact, so the floor is hit exactly.
    const struct {
        LinkSegment link;
        bool accepted;
    } cases[] = {
        {{0, 0, 0, 150, 0}, true},            // link 0 lying on the base row
        {{0, 0, 0, 150, -1e-9}, false},       // link 0 just below it
        {{2, 0, 25, 0, -50}, true},           // link 2 down to -50 exactly
        {{2, 0, 25, 0, -50.000001}, false},   // just below -50
        {{1, 0, -50, 100, -50}, true},        // link 1 lying along -50
        {{1, 0, -50.000001, 100, 0}, false},  // its start below -50
        {{0, 0, -20, 0, 30}, false},          // -20 is fine for links 1 and 2, not for link 0
        {{1, 0, -20, 0, 30}, true},
    };
    for (const auto& c : cases) {
        const auto turned = rotateSegment(c.link, 0, 0, 0);
        EXPECT_EQ(turned.has_value(), c.accepted) << "link " << c.link.index << " end y " << c.link.endY;
    }
    // A garbage angle is refused rather than stored.
    EXPECT_FALSE(rotateSegment({2, 0, 250, 0, 325}, std::nan(""), 0, 250).has_value());
    EXPECT_FALSE(rotateSegment({2, 0, 250, 0, 325}, INFINITY, 0, 250).has_value());
}

TEST(RotateJoint, OneDegreeOnTheBaseCarriesTheWholeArm) {
    CapturedPainter p;
    rotateJoint(p.painter, -1, 0);
    EXPECT_EQ(p.console.text(), "rotate -1.000000 along 0 axis\n");
    EXPECT_EQ(p.display.refreshes, 1);

    EXPECT_EQ(p.link(0).startX, 0);
    EXPECT_EQ(p.link(0).startY, 0);
    EXPECT_NEAR(p.link(0).endX, 2.62, 0.005);
    EXPECT_NEAR(p.link(1).endX, 4.36, 0.005);
    EXPECT_NEAR(p.link(2).endX, 5.67, 0.005);
    EXPECT_GT(p.link(0).endY, 149.9);
    EXPECT_LT(p.link(0).endY, 150);
    EXPECT_GT(p.link(1).endY, 249.9);
    EXPECT_LT(p.link(1).endY, 250);
    EXPECT_GT(p.link(2).endY, 324.9);
    EXPECT_LT(p.link(2).endY, 325);
    // The shared points are the same computation from equal inputs.
    EXPECT_EQ(p.link(1).startX, p.link(0).endX);
    EXPECT_EQ(p.link(1).startY, p.link(0).endY);
    EXPECT_EQ(p.link(2).startX, p.link(1).endX);
    EXPECT_EQ(p.link(2).startY, p.link(1).endY);
}

TEST(RotateJoint, TurnsOnlyTheLinksBeyondTheJoint) {
    const struct {
        double degrees;
        int joint;
        bool moves[3];  // which links change
        const char* line;
    } cases[] = {
        {1, 2, {false, false, true}, "rotate 1.000000 along 2 axis\n"},
        {1, 1, {false, true, true}, "rotate 1.000000 along 1 axis\n"},
        // -91 on the base would sink link 0's end below the base row; links 1
        // and 2 alone would have stayed above -50, yet nothing moves.
        {-91, 0, {false, false, false}, "rotate -91.000000 along 0 axis\n"},
        {1, 3, {false, false, false}, "rotate 1.000000 along 3 axis\n"},
        {1, -1, {false, false, false}, "rotate 1.000000 along -1 axis\n"},
    };
    for (const auto& c : cases) {
        CapturedPainter p;
        const SegmentArm before = p.painter.arm;
        rotateJoint(p.painter, c.degrees, c.joint);
        EXPECT_EQ(p.console.text(), c.line);
        EXPECT_EQ(p.display.refreshes, 1) << c.line;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(!sameBits(p.link(k), before.links[k]), c.moves[k]) << c.line << " link " << k;
    }
}

TEST(RotateJoint, RefusalIsAllOrNothingAtTheFloorOfAnOuterLink) {
    // Link 0 flat on the base row, link 1 hanging down 25, link 2 pointing right.
    CapturedPainter p;
    p.painter.arm.links = {{{0, 0, 0, 150, 0}, {1, 150, 0, 150, -25}, {2, 150, -25, 225, -25}}};
    const SegmentArm before = p.painter.arm;
    rotateJoint(p.painter, -90, 2);  // link 2's end would go to about y = -100
    EXPECT_TRUE(sameBits(p.link(2), before.links[2]));
    // Link 1 alone could turn (its end would rise to y = 0), but link 2, carried
    // along, would end near y = -75: neither moves.
    rotateJoint(p.painter, -90, 1);
    EXPECT_TRUE(sameBits(p.link(1), before.links[1]));
    EXPECT_TRUE(sameBits(p.link(2), before.links[2]));
    EXPECT_EQ(p.console.text(), "rotate -90.000000 along 2 axis\nrotate -90.000000 along 1 axis\n");
    EXPECT_EQ(p.display.refreshes, 2);
}

TEST(FinishMove, PaintsEachNewTipPixelOnceAndHoldsBackDuringAReach) {
    CapturedPainter p;
    togglePainting(p.painter);
    EXPECT_EQ(p.console.text(), "Begin painting\n");
    EXPECT_EQ(p.painter.paintDots.size(), 0u);  // the toggle itself paints nothing
    EXPECT_EQ(p.display.refreshes, 0);

    // A refused turn still paints the tip that has no dot yet.
    rotateJoint(p.painter, -91, 0);
    ASSERT_EQ(p.painter.paintDots.size(), 1u);
    EXPECT_EQ(p.painter.paintDots.dots()[0], (CanvasPoint{470, 140}));

    rotateJoint(p.painter, 1, 2);   // a new pixel
    rotateJoint(p.painter, -1, 2);  // back onto the first dot: nothing added
    EXPECT_EQ(p.painter.paintDots.size(), 2u);
    EXPECT_EQ(p.display.refreshes, 3);
    EXPECT_EQ(p.console.text(),
              "Begin painting\n"
              "rotate -91.000000 along 0 axis\nadded in drawing 0\n"
              "rotate 1.000000 along 2 axis\nadded in drawing 0\n"
              "rotate -1.000000 along 2 axis\n");

    // While a reach is turning joints the arm moves and prints, but leaves no
    // dot and is not shown.
    p.console.clear();
    p.painter.reachInProgress = true;
    const double endXBefore = p.brush().endX;
    rotateJoint(p.painter, 5, 2);
    EXPECT_NE(p.brush().endX, endXBefore);
    EXPECT_EQ(p.console.text(), "rotate 5.000000 along 2 axis\n");
    EXPECT_EQ(p.painter.paintDots.size(), 2u);
    EXPECT_EQ(p.display.refreshes, 3);

    p.painter.reachInProgress = false;
    p.console.clear();
    togglePainting(p.painter);
    rotateJoint(p.painter, 5, 2);
    EXPECT_EQ(p.console.text(), "End painting\nrotate 5.000000 along 2 axis\n");
    EXPECT_EQ(p.painter.paintDots.size(), 2u);  // dots stay once painting stops
}
