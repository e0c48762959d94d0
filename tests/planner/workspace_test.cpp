/*
 * Checks the pieces the planner is built on: the square, point and node made from a click
 * position, the reset of the shared lists, and the test of whether a segment is clear of the
 * squares. Much of this rests on shared state rather than arguments. The click count decides a
 * square's size and a point's kind, and the segment test reads the current list of squares.
 * Several tests therefore set that state by hand before they make the call.
 */
#include <gtest/gtest.h>

#include "clickplan/workspace.h"
#include "tests/planner/planner_fixture.h"

namespace {

using Workspace = PlannerTest;

// The size is the full side, centred on the click: 200 at count 0 puts left at 30 - 100 = -70 and
// right at 30 + 100 = 130.
TEST_F(Workspace, ObstacleSizesFollowTheClickCount) {
    const struct {
        int32_t clickCount, left, top, right, bottom, size;
    } cases[] = {
        {0, -70, -60, 130, 140, 200},  // the first obstacle at (30, 40): not clipped
        {1, -45, -35, 105, 115, 150},
        {2, -20, -10, 80, 90, 100},
    };
    for (const auto& c : cases) {
        clickCount = c.clickCount;
        const Square s = makeSquare(30, 40);
        EXPECT_EQ(s.x, 30);
        EXPECT_EQ(s.y, 40);
        EXPECT_EQ(s.left, c.left) << c.clickCount;
        EXPECT_EQ(s.top, c.top) << c.clickCount;
        EXPECT_EQ(s.right, c.right) << c.clickCount;
        EXPECT_EQ(s.bottom, c.bottom) << c.clickCount;
        EXPECT_EQ(s.size, c.size) << c.clickCount;
    }
}

// After three obstacles the next point is the start (kind 0) and the one after it the goal (kind
// 1). The other counts tried give 2, even those past the goal, 5 and 9.
TEST_F(Workspace, PointKindFollowsTheClickCount) {
    const struct { int32_t clickCount, kind; } cases[] = {{0, 2}, {2, 2}, {3, 0}, {4, 1}, {5, 2}, {9, 2}};
    for (const auto& c : cases) {
        clickCount = c.clickCount;
        EXPECT_EQ(makePoint(7, 8).kind, c.kind) << c.clickCount;
    }
}

TEST_F(Workspace, ANewNodeIsUnreachedWithoutParentOrNeighbours) {
    const auto node = makeNode(12, 34);
    EXPECT_EQ(node->point.x, 12);
    EXPECT_EQ(node->point.y, 34);
    EXPECT_EQ(node->parent, nullptr);
    // The search tests expect this same number in the "dist" line of a goal that was not reached,
    // so changing it changes console output too.
    EXPECT_EQ(node->distance, 125250000.0);
    EXPECT_TRUE(node->neighbours.empty());
}

TEST_F(Workspace, ResetEmptiesEveryListAndTheNextObstacleIsLargeAgain) {
    // Three obstacles, a start and a goal make a full run. The assertion on the path proves there
    // was something to clear; without it the checks below could pass on lists that had never been
    // filled.
    click({{150, 150}, {350, 300}, {200, 400}, {30, 30}, {470, 470}});
    ASSERT_FALSE(pathLines.empty());
    resetWorkspace();
    EXPECT_TRUE(squares.empty());
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(freeSegments.empty());
    EXPECT_TRUE(edgeLines.empty());
    EXPECT_TRUE(openNodes.empty());
    EXPECT_TRUE(searchNodes.empty());
    EXPECT_TRUE(pathLines.empty());
    EXPECT_EQ(clickCount, 0);
    // Size 200 belongs to count 0, while counts 1 and 2 would give 150 and 100, so this shows the
    // reset count taking effect.
    click({{300, 300}});
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_EQ(squares[0].size, 200);
}

TEST_F(Workspace, WithoutObstaclesDistinctPointsSeeEachOtherAndAPointNeverSeesItself) {
    EXPECT_TRUE(segmentIsFree({0, 0}, {500, 500}));
    EXPECT_TRUE(segmentIsFree({10, 20}, {10, 30}));
    EXPECT_TRUE(segmentIsFree({10, 20}, {40, 20}));
    EXPECT_FALSE(segmentIsFree({10, 20}, {10, 20}));
}

// One square: left 100, top 100, right 200, bottom 200.
TEST_F(Workspace, SegmentsTouchingASquareAreBlocked) {
    // Only the sides block, so a segment strictly inside is free, but touching a side or corner
    // counts as a hit. From (150, 250) to (250, 150) x + y stays 400 and meets the corner (200,
    // 200); from (151, 250) to (250, 151) it stays 401 and misses.
    squares.push_back(squareAt(150, 150, 50));
    const struct {
        Point a, b;
        bool free;
        const char* why;
    } cases[] = {
        {{120, 120}, {120, 120}, false, "zero length"},
        {{50, 150}, {150, 50}, false, "through the top-left corner at slope -1"},
        {{100, 50}, {100, 250}, false, "vertical on x = left, from above to below"},
        {{150, 120}, {150, 180}, true, "vertical, both ends strictly inside"},
        {{150, 120}, {150, 200}, false, "vertical, ending on the bottom side"},
        {{150, 250}, {150, 201}, true, "vertical, one unit below"},
        {{50, 100}, {150, 100}, false, "horizontal at y = top across the left side"},
        {{120, 150}, {180, 150}, true, "horizontal, wholly inside"},
        {{120, 150}, {180, 100}, false, "from inside to the top side"},
        {{50, 150}, {250, 150}, false, "horizontal through the square"},
        {{0, 0}, {500, 50}, true, "passing above"},
        {{99, 0}, {99, 499}, true, "vertical one unit left of the square"},
        {{151, 250}, {250, 151}, true, "diagonal passing just off the bottom-right corner"},
        {{150, 250}, {250, 150}, false, "diagonal touching only the bottom-right corner"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segmentIsFree(c.a, c.b), c.free) << c.why;
        EXPECT_EQ(segmentIsFree(c.b, c.a), c.free) << c.why << " (reversed)";
    }
}

// The double arithmetic is kept as it is, rounding included.
TEST_F(Workspace, DoubleArithmeticDecidesCornerTouchesAtNonIntegerSlopes) {
    squares.push_back(squareAt(150, 150, 50));
    // Through the corner (100, 100) at slope -1/3: the rounded side values miss it.
    EXPECT_TRUE(segmentIsFree({97, 101}, {103, 99}));
    EXPECT_TRUE(segmentIsFree({103, 99}, {97, 101}));
    // Through the same corner at slope -1/3 again, from farther out: the answer
    // depends on which end comes first.
    EXPECT_FALSE(segmentIsFree({94, 102}, {106, 98}));
    // The exact y at x = 100 is 102 - 6 / 3 = 100, the corner itself, yet this direction comes out
    // free. Reordering the arithmetic in segmentIsFree can flip such answers, and with them the
    // pairs the search joins.
    EXPECT_TRUE(segmentIsFree({106, 98}, {94, 102}));
}

// Each blocked segment meets just one square, and not the first in the list, so the test has to go
// on after a miss. The free one at y = 499 runs below all three, whose lowest side is at 320.
TEST_F(Workspace, TheFirstSquareHitEndsTheTestAndAnyOfThreeBlocks) {
    squares = {squareAt(100, 100, 50), squareAt(300, 300, 20), squareAt(400, 100, 30)};
    EXPECT_FALSE(segmentIsFree({250, 300}, {350, 300}));  // only the second square
    EXPECT_FALSE(segmentIsFree({400, 0}, {400, 499}));    // only the third
    EXPECT_TRUE(segmentIsFree({0, 499}, {499, 499}));
}

}  // namespace
