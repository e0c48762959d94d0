// Seeded random sessions of button presses, canvas pushes and drags (some on
// the pivots themselves, where directions are undefined) and Paint toggles:
// whatever the sequence, the arm stays a well-formed arm.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "solo/reach_point.h"
#include "tests/solo/painter_fixture.h"

namespace {

// A failed ASSERT returns from this helper only, so the caller has to ask HasFatalFailure before
// it goes on.
void expectWellFormed(const CapturedPainter& p, const std::string& where) {
    const auto& links = p.painter.arm.links;
    for (const LinkSegment& l : links) {
        ASSERT_TRUE(std::isfinite(l.startX) && std::isfinite(l.startY) && std::isfinite(l.endX) &&
                    std::isfinite(l.endY))
            << where;
        // Lengths get a tolerance because each turn rounds the coordinates anew. The floors below
        // get none, since a turn that would end under one is refused.
        ASSERT_NEAR(linkLength(l), kLinkLengths[l.index], 1e-6) << where << " link " << l.index;
        ASSERT_GE(l.startY, linkFloor(l.index)) << where << " link " << l.index;
        ASSERT_GE(l.endY, linkFloor(l.index)) << where << " link " << l.index;
    }
    ASSERT_EQ(links[0].startX, 0) << where;
    ASSERT_EQ(links[0].startY, 0) << where;
    for (int k = 1; k < 3; ++k) {
        // Exact equality is intended: a shared joint is stored in both links, and any difference
        // would mean that they had come apart.
        ASSERT_EQ(links[k].startX, links[k - 1].endX) << where;
        ASSERT_EQ(links[k].startY, links[k - 1].endY) << where;
    }
    const auto& dots = p.painter.paintDots.dots();
    // A dot painted twice would collapse in the set and leave it smaller than the list.
    std::set<std::pair<int, int>> distinct;
    for (const CanvasPoint& d : dots) distinct.insert({d.x, d.y});
    ASSERT_EQ(distinct.size(), dots.size()) << where;
}

}  // namespace

TEST(PainterSessions, RandomPressesAndPushesKeepTheArmWellFormed) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // The fixed seed lets a failing session be run again, and the message names the seed and
        // step.
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> action(0, 99);
        std::uniform_int_distribution<int> joint(0, 2);
        std::uniform_int_distribution<int> canvasX(31, 918), canvasY(31, 516);
        std::uniform_int_distribution<int> anywhereX(-200, 1150), anywhereY(-200, 900);
        std::uniform_real_distribution<double> near(-330, 330);

        CapturedPainter p;
        for (int step = 0; step < 1500; ++step) {
            const int a = action(random);
            if (a < 45) {
                // A run of presses on one button, as a user holding on to it.
                const int j = joint(random);
                const double degrees = (a % 2) ? 1 : -1;
                // Gives 1 to 7 presses, as n counts down to 0 inclusive. For example, a = 44 gives
                // 44 % 7 = 2, so three presses, and being even it turns by -1.
                for (int n = a % 7; n >= 0; --n) rotateJoint(p.painter, degrees, j);
            } else if (a < 75) {
                canvasPointer(p.painter, canvasX(random), canvasY(random));
            } else if (a < 85) {
                canvasPointer(p.painter, anywhereX(random), anywhereY(random));  // a drag off the canvas
            } else if (a < 90) {
                // The absolute value keeps the target at or above the base row. A range of 330
                // goes a little past the full reach of 325, so refused targets occur as well.
                reachPoint(p.painter, near(random), std::fabs(near(random)));
            } else if (a < 96) {
                // Straight onto a pivot or the tip.
                const LinkSegment& l = p.painter.arm.links[joint(random)];
                // Here a runs from 90 to 95, so a link's start and its end are equally likely.
                if (a % 2)
                    reachPoint(p.painter, l.startX, l.startY);
                else
                    reachPoint(p.painter, l.endX, l.endY);
            } else {
                togglePainting(p.painter);
            }
            expectWellFormed(p, "seed " + std::to_string(seed) + " step " + std::to_string(step));
            if (HasFatalFailure()) return;
            // A flag left set would hold back painting and refreshing in later steps, so it is
            // checked after refused moves too.
            ASSERT_FALSE(p.painter.reachInProgress);
            p.console.clear();
        }
        EXPECT_GT(p.painter.paintDots.size(), 0u) << "seed " << seed;
    }
}
