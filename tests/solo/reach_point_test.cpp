/*
 * Drives reaches and canvas clicks and judges them by the console transcript, the arm's
 * coordinates and the refresh count. A target beyond the full length of 325 is refused before any
 * joint turns; otherwise the joints turn in order from the base outward. A turn refused at a floor
 * can still leave the tip short of its target. canvasPointer converts a window pixel to arm
 * coordinates, prints them and starts a reach unless the point is below the base.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solo/reach_point.h"
#include "tests/solo/painter_fixture.h"

namespace {

double tipDistance(const CapturedPainter& p, double tx, double ty) {
    return std::hypot(p.brush().endX - tx, p.brush().endY - ty);
}

}  // namespace

TEST(ReachPoint, ExamplesFromTheInitialPose) {
    const struct {
        double tx, ty;
        std::vector<Turn> turns;  // expected degrees, to within `tolerance`
        double tolerance;
    } cases[] = {
        // The tip itself: joints 0 and 1 are on their exact boundaries.
        {0, 325, {{0, 2}}, 1e-6},
        {0, 175, {{-180, 2}}, 1e-3},  // link 2 folds back along link 1
        {100, 200, {{-22.4, 1}, {-102, 2}}, 0.05},
        {200, 100, {{-12.1, 0}, {-93.4, 1}, {0, 2}}, 0.05},  // too far: the base turns first
        {10, 150, {{9.55, 0}, {-59.3, 1}, {-164, 2}}, 0.3},  // too near joint 1: the base turns by the angle alone
        {-150, 150, {{63.6, 1}, {-297, 2}}, 0.3},            // a turn beyond -180 is applied as computed
    };
    // Whether the base turns depends on the distance from joint 1 at (0, 150), since links 1 and 2
    // together span 100 - 75 = 25 to 100 + 75 = 175. (100, 200) is 111.8 away, so the base stays;
    // (200, 100) is 206.2 away and (10, 150) only 10, so it turns.
    for (const auto& c : cases) {
        CapturedPainter p;
        reachPoint(p.painter, c.tx, c.ty);
        const std::string text = p.console.text();
        const auto turns = turns_in(text);
        // Stops here on a different number of turns, because the loop below indexes both lists
        // together.
        ASSERT_EQ(turns.size(), c.turns.size()) << text;
        for (size_t i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(turns[i].axis, c.turns[i].axis) << text;
            EXPECT_NEAR(turns[i].degrees, c.turns[i].degrees, c.tolerance) << text;
        }
        EXPECT_EQ(text.find("added"), std::string::npos) << text;
        // The expected degrees are rounded, so their tolerances are loose; the tip itself still
        // has to land within 1e-5.
        EXPECT_LT(tipDistance(p, c.tx, c.ty), 1e-5) << c.tx << ", " << c.ty << "\n" << text;
        EXPECT_EQ(p.display.refreshes, 1);  // once, at the end
        EXPECT_FALSE(p.painter.reachInProgress);
    }
}

TEST(ReachPoint, RefusesTargetsBeyondTheFullReach) {
    const struct {
        double tx, ty;
        bool reachable;
    } cases[] = {
        {0, 325, true},
        {0, 325.000001, false},
        {0, 326, false},
        {-325, 0, true},
        {230, 230, false},  // 325.27 away
        {NAN, 100, false},
        {0, INFINITY, false},
    };
    for (const auto& c : cases) {
        CapturedPainter p;
        const SegmentArm before = p.painter.arm;
        reachPoint(p.painter, c.tx, c.ty);
        // Comparing the whole transcript also shows that a refused reach printed no turns. NaN
        // needs its own case because it compares false with everything, so a plain "greater than
        // 325" test would let it through.
        EXPECT_EQ(p.console.text() == "Impossible point\n", !c.reachable) << c.tx << ", " << c.ty;
        if (!c.reachable) {
            EXPECT_EQ(p.display.refreshes, 0);
            EXPECT_EQ(p.brush().endX, before.links[2].endX);
            EXPECT_EQ(p.brush().endY, before.links[2].endY);
        }
        EXPECT_FALSE(p.painter.reachInProgress);
    }
}

TEST(ReachPoint, PaintsOnlyTheFinalTip) {
    CapturedPainter p;
    // Set directly, since togglePainting would add its own line to the transcript.
    p.painter.painting = true;
    reachPoint(p.painter, 100, 200);
    EXPECT_EQ(p.painter.paintDots.size(), 1u);
    EXPECT_EQ(p.painter.paintDots.dots()[0], tipDot(p.painter.arm));
    const std::string text = p.console.text();
    EXPECT_EQ(text.find("added in drawing"), std::string::npos) << text;
    // "added in moving" and its newline are 16 characters, so this checks that the dot is reported
    // last, after the turns.
    EXPECT_EQ(text.substr(text.size() - 16), "added in moving\n") << text;

    // Reaching the same point again ends on the same dot: nothing is added.
    p.console.clear();
    reachPoint(p.painter, 100, 200);
    EXPECT_EQ(p.console.text().find("added"), std::string::npos);
    EXPECT_EQ(p.painter.paintDots.size(), 1u);
    // The counter is not cleared along with the console, so this is one refresh for each reach,
    // even the one that added no dot.
    EXPECT_EQ(p.display.refreshes, 2);
}

TEST(ReachPoint, RoundingAndUndefinedDirectionsStillGiveAFiniteArm) {
    const struct {
        int presses[3];  // one-degree turns of joints 0, 1, 2 first (sign is the direction)
        double tx, ty;
        std::vector<int> joints;  // the joints the reach turns, in order
        bool reached;
        const char* why;
    } cases[] = {
        {{0, 0, 0}, 0, 0, {1, 2}, true, "target on the base"},
        {{0, 0, 0}, 0, 150, {0, 1, 2}, true, "target on joint 1"},
        {{0, 0, 0}, 0, 250, {1, 2}, true, "target on joint 2"},
        {{0, 0, 0}, 272, 1, {0, 1, 2}, true, "joint 1's cosine rounds just above 1"},
        {{90, 0, 0}, -320, 50, {0, 1, 2}, true, "link 0 along -x: its cosine rounds below -1"},
        {{-90, 0, 0}, 150, 0, {0, 1, 2}, false, "target on joint 1 with link 0 flat: link 1 would dip below -50"},
        {{-1, -116, 11},
         286,
         28,
         {0, 1, 2},
         false,
         "the base turn is refused, leaving joint 1 far out of range: it turns with its cosine held at 1"},
    };
    for (const auto& c : cases) {
        CapturedPainter p;
        // Single-degree presses add up rounding that one large turn would not, and some of these
        // cases depend on those last bits. Joint 0 is finished before joint 1 starts.
        for (int j = 0; j < 3; ++j)
            for (int n = 0; n < std::abs(c.presses[j]); ++n) rotateJoint(p.painter, c.presses[j] > 0 ? 1 : -1, j);
        // The presses print turns as well, and these would otherwise be counted among the reach's
        // joints.
        p.console.clear();
        reachPoint(p.painter, c.tx, c.ty);

        const std::string text = p.console.text();
        std::vector<int> joints;
        for (const Turn& t : turns_in(text)) joints.push_back(t.axis);
        EXPECT_EQ(joints, c.joints) << c.why << "\n" << text;
        EXPECT_EQ(tipDistance(p, c.tx, c.ty) < 1e-5, c.reached) << c.why << "\n" << text;
        // Catches an undefined angle that was printed but then refused, which the finite
        // coordinates below would not reveal.
        EXPECT_EQ(text.find("nan"), std::string::npos) << c.why << "\n" << text;
        for (const LinkSegment& l : p.painter.arm.links) {
            EXPECT_TRUE(std::isfinite(l.startX) && std::isfinite(l.startY) && std::isfinite(l.endX) &&
                        std::isfinite(l.endY))
                << c.why;
            EXPECT_NEAR(linkLength(l), kLinkLengths[l.index], 1e-6) << c.why;
        }
    }
}

TEST(CanvasPointer, MapsTheWindowPixelAndIgnoresPointsBelowTheBase) {
    {
        // The base's own pixel: the tip folds back onto the base.
        CapturedPainter p;
        // Maps to (475 - 475, 470 - 470) = (0, 0), which is still accepted; one row lower is not.
        canvasPointer(p.painter, 475, 470);
        EXPECT_EQ(p.console.text().rfind("pos : 0 0\n", 0), 0u) << p.console.text();
        EXPECT_LT(tipDistance(p, 0, 0), 1e-5);
    }
    {
        CapturedPainter p;
        // Maps to (125, 370), about 390.5 from the base and so out of reach. The position is
        // printed before the refusal.
        canvasPointer(p.painter, 600, 100);
        EXPECT_EQ(p.console.text().rfind("pos : 125 370\n", 0), 0u);
        EXPECT_NE(p.console.text().find("Impossible point\n"), std::string::npos);
    }
    {
        CapturedPainter p;
        canvasPointer(p.painter, 475, 471);
        // Maps to (-175, -46), only about 181 from the base, so it is the negative y and not the
        // distance that stops it. No "Impossible point" is printed either.
        canvasPointer(p.painter, 300, 516);
        EXPECT_EQ(p.console.text(), "pos : 0 -1\npos : -175 -46\n");
        EXPECT_EQ(p.display.refreshes, 0);
        EXPECT_EQ(p.brush().endY, 325);
    }
}
