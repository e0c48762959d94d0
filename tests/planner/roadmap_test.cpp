/*
 * Checks how obstacles become vertical free segments and how those become roadmap points.
 * buildFreeSegments extends obstacle corners up and down and sweeps the two side borders;
 * buildRoadmap then puts a node at the middle of a segment, sorts the segments by x and adds cell
 * nodes between neighbouring columns. Some tests go through clicks, others fill the global
 * squares, freeSegments, points and clickCount by hand to reach one step alone. The fixture resets
 * these globals around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clickplan/roadmap.h"
#include "clickplan/workspace.h"
#include "tests/planner/planner_fixture.h"

namespace {

using Roadmap = PlannerTest;

// Leaves out the border segments, which buildFreeSegments puts in the same list. The test is on x
// alone, so an extension lying exactly at x = 0 or 500 would be dropped as well.
std::vector<Line> cornerExtensions() {
    std::vector<Line> lines;
    for (const Line& l : freeSegments) {
        if (l.x1 != 0 && l.x1 != 500) lines.push_back(l);
    }
    return lines;
}

TEST_F(Roadmap, WorkedExamplePrintsObstaclesAndSortedSegments) {
    placeExampleObstacles();
    clickCount = 3;
    click({{30, 30}, {470, 470}});
    // Segments are ordered by x only, and the order among equal x is pinned as the sort leaves it:
    // at x = 250 the first ends are 349, 349, 500, 49. The line with 349 and 251 comes twice
    // because the first obstacle's downward extension and the third's upward one fill the same
    // gap, 250 to 350.
    const std::vector<std::string> expected = {
        "S50 50 250 250",
        "S275 225 425 375",
        "S150 350 250 450",
        "B0 0 0 499",
        "B50 500 50 251",
        "B50 49 50 0",
        "B150 500 150 451",
        "B150 349 150 251",
        "B250 349 250 251",
        "B250 349 250 251",
        "B250 500 250 451",
        "B250 49 250 0",
        "B275 500 275 376",
        "B275 224 275 0",
        "B425 500 425 376",
        "B425 224 425 0",
        "B500 0 500 499",
    };
    const std::vector<std::string> lines = consoleLines();
    ASSERT_GE(lines.size(), expected.size());
    // Only the beginning is compared, so console lines after the segments do not matter here.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

// A segment node is the middle of its segment in whole numbers: 49 and 0 give 24. It may repeat,
// as (250, 300) does. A cell node lies midway between two columns and midway between what bounds
// it above and below: columns 250 and 275 with no obstacle between them give (262, 250). The nodes
// of the border segments, at x = 0 and 500, are gone from the list.
TEST_F(Roadmap, WorkedExamplePlacesSegmentNodesThenCellNodesOffTheBorders) {
    placeExampleObstacles();
    click({{30, 30}, {470, 470}});
    const std::vector<Point> expected = {
        {30, 30, 0},
        // segment nodes, in the order the free segments were made
        {50, 24, 2},
        {50, 375, 2},
        {250, 24, 2},
        {250, 300, 2},
        {275, 112, 2},
        {275, 438, 2},
        {425, 112, 2},
        {425, 438, 2},
        {150, 300, 2},
        {150, 475, 2},
        {250, 300, 2},
        {250, 475, 2},
        // cell nodes, in the order of the sorted segments
        {25, 250, 2},
        {100, 375, 2},
        {150, 25, 2},
        {200, 475, 2},
        {200, 300, 2},
        {262, 250, 2},
        {350, 437, 2},
        {350, 112, 2},
        {462, 250, 2},
        {470, 470, 1},
    };
    EXPECT_EQ(points, expected);
}

// An extension starts one unit outside its obstacle: a top at 200 gives 199 up to 0, a bottom at
// 300 gives 301 down to 500. The larger y is stored first in both directions. A corner beyond the
// border gets none, so the obstacle that covers -10..510 yields an empty list.
TEST_F(Roadmap, CornerExtensionsStopAtTheWorkspaceBorder) {
    const struct {
        Square s;
        std::vector<Line> extensions;
        const char* why;
    } cases[] = {
        {squareAt(250, 250, 50),
         {{200, 199, 200, 0}, {200, 500, 200, 301}, {300, 199, 300, 0}, {300, 500, 300, 301}},
         "all four corners inside"},
        {squareAt(250, 30, 50), {{200, 500, 200, 81}, {300, 500, 300, 81}}, "top < 0: no upward"},
        {squareAt(250, 470, 50), {{200, 419, 200, 0}, {300, 419, 300, 0}}, "bottom > 500: no downward"},
        {squareAt(30, 250, 50), {{80, 199, 80, 0}, {80, 500, 80, 301}}, "left < 0: no left corners"},
        {squareAt(470, 250, 50), {{420, 199, 420, 0}, {420, 500, 420, 301}}, "right > 500: no right corners"},
        {squareAt(250, 250, 260), {}, "covering the workspace"},
    };
    for (const auto& c : cases) {
        resetWorkspace();
        // Set directly, since clicks would fix the sizes and require three obstacles.
        squares = {c.s};
        buildFreeSegments();
        EXPECT_EQ(cornerExtensions(), c.extensions) << c.why;
    }
}

// T ends at y = 160 and U begins at 370, so the extensions of S stop at 161 and 369.
TEST_F(Roadmap, CornerExtensionsStopOneUnitShortOfAnotherObstacle) {
    // S: 200..300 x 200..300; T above it and U below it, both covering its x range.
    squares = {squareAt(250, 250, 50), squareAt(250, 100, 60), squareAt(250, 430, 60)};
    buildFreeSegments();
    // S is first in the list, so its four segments come first: up and down on the left side, then
    // up and down on the right.
    const std::vector<Line> ofS(freeSegments.begin(), freeSegments.begin() + 4);
    const std::vector<Line> expected = {
        {200, 199, 200, 161}, {200, 369, 200, 301}, {300, 199, 300, 161}, {300, 369, 300, 301}};
    EXPECT_EQ(ofS, expected);
}

TEST_F(Roadmap, ACornerInsideAnotherObstaclesVerticalRangeGetsNoExtension) {
    // S: 200..300 x 200..300. T: 150..250 x 150..250 covers S's top-left corner
    // (T.top < S.top < T.bottom): no upward extension on the left. S's bottom-left
    // corner lies below T, so it still extends downwards.
    squares = {squareAt(250, 250, 50), squareAt(200, 200, 50)};
    buildFreeSegments();
    // S has only three segments here. With the top-left one missing, the list begins with the
    // downward extension on the left.
    const std::vector<Line> ofS(freeSegments.begin(), freeSegments.begin() + 3);
    const std::vector<Line> expected = {{200, 500, 200, 301}, {300, 199, 300, 0}, {300, 500, 300, 301}};
    EXPECT_EQ(ofS, expected);
}

TEST_F(Roadmap, AnObstacleEndingExactlyAtTheTopDoesNotStopTheUpwardExtensions) {
    // T.bottom == S.top == 200: both comparisons are strict, so S extends to 0.
    squares = {squareAt(250, 250, 50), squareAt(250, 150, 50)};
    buildFreeSegments();
    EXPECT_EQ(freeSegments[0], (Line{200, 199, 200, 0}));
    EXPECT_EQ(freeSegments[2], (Line{300, 199, 300, 0}));
}

// The sweep runs down the line from y = 0 to 499 and leaves out what obstacles cover, with one
// unit of clearance: an obstacle at 200..300 splits it into 0..199 and 301..499. In the
// second-pass case, 0 is covered by the later obstacle, which moves the start to 51; that lies in
// the earlier one, 50..150, so the list is searched again and the start becomes 151.
TEST_F(Roadmap, BorderSweepTable) {
    const struct {
        std::vector<Square> squares;
        std::vector<Line> segments;
        const char* why;
    } cases[] = {
        {{}, {{0, 0, 0, 499}}, "untouched border"},
        {{squareAt(300, 300, 50)}, {{0, 0, 0, 499}}, "obstacle off the line"},
        {{squareAt(20, 250, 50)}, {{0, 0, 0, 199}, {0, 301, 0, 499}}, "one obstacle on the line"},
        {{squareAt(0, 20, 50)}, {{0, 71, 0, 499}}, "obstacle covering y = 0"},
        {{squareAt(50, 480, 100)}, {{0, 0, 0, 379}}, "obstacle past y = 500"},
        {{squareAt(0, 150, 50), squareAt(0, 251, 50)},
         {{0, 0, 0, 99}, {0, 201, 0, 200}, {0, 302, 0, 499}},
         "gap of one unit: y1 > y2"},
        {{squareAt(0, 200, 50), squareAt(0, 30, 40)}, {{0, 71, 0, 149}, {0, 251, 0, 499}}, "a cover later in the list"},
        {{squareAt(0, 100, 50), squareAt(0, 10, 40)}, {{0, 151, 0, 499}}, "overlapping cover, found in a second pass"},
        {{squareAt(0, 550, 50)}, {{0, 0, 0, 499}}, "top at 500 is not below the border"},
    };
    for (const auto& c : cases) {
        resetWorkspace();
        squares = c.squares;
        // Only the sweep runs, so freeSegments holds no corner extensions and can be compared
        // whole.
        sweepBorder(0);
        EXPECT_EQ(freeSegments, c.segments) << c.why;
    }
}

TEST_F(Roadmap, BorderSweepOnTheRightBorder) {
    squares = {squareAt(480, 250, 50)};
    sweepBorder(500);
    EXPECT_EQ(freeSegments, (std::vector<Line>{{500, 0, 500, 199}, {500, 301, 500, 499}}));
}

// Repeats are dropped for cell nodes only: the segment node (200, 5) is expected twice, while
// (150, 250) appears once, or not at all if the start already lies there. With no obstacles, the
// cell node's y is the middle of 0 and 500.
TEST_F(Roadmap, ACellNodeThatRepeatsAPointIsNotAppended) {
    // No obstacles; one segment at x = 100 and the same segment twice at x = 200.
    // Both pairs (100, 200) give the cell node (150, 250); the equal-x pair none.
    freeSegments = {{100, 0, 100, 10}, {200, 0, 200, 10}, {200, 0, 200, 10}};
    // The count is 3 while makePoint builds the start, which comes out as kind 0. It is then set
    // to 5, its value after a goal click, and the nodes added by buildRoadmap come out as kind 2.
    clickCount = 3;
    points = {makePoint(30, 30)};
    clickCount = 5;
    buildRoadmap(console);
    EXPECT_EQ(points, (std::vector<Point>{{30, 30, 0}, {100, 5, 2}, {200, 5, 2}, {200, 5, 2}, {150, 250, 2}}));

    // The same with the start already at (150, 250): no cell node at all.
    resetWorkspace();
    freeSegments = {{100, 0, 100, 10}, {200, 0, 200, 10}, {200, 0, 200, 10}};
    clickCount = 3;
    points = {makePoint(150, 250)};
    clickCount = 5;
    buildRoadmap(console);
    EXPECT_EQ(points, (std::vector<Point>{{150, 250, 0}, {100, 5, 2}, {200, 5, 2}, {200, 5, 2}}));
}

// The column at 200 hides 300 from 100, so there is no cell node at x = 200 for that pair.
TEST_F(Roadmap, CellNodesJoinOnlyTheNearestVisibleColumn) {
    // Columns at 100, 200 and 300: 100 pairs with 200 only, 200 with 300.
    freeSegments = {{300, 0, 300, 10}, {100, 0, 100, 10}, {200, 0, 200, 10}};
    clickCount = 3;
    points = {makePoint(30, 30)};
    clickCount = 5;
    buildRoadmap(console);
    EXPECT_EQ(freeSegments, (std::vector<Line>{{100, 0, 100, 10}, {200, 0, 200, 10}, {300, 0, 300, 10}}));
    // The segment nodes keep the order given, 300, 100, 200, while the cell nodes follow the
    // sorted one: the first are made before buildRoadmap sorts freeSegments in place.
    EXPECT_EQ(points,
              (std::vector<Point>{{30, 30, 0}, {300, 5, 2}, {100, 5, 2}, {200, 5, 2}, {150, 250, 2}, {250, 250, 2}}));
}

TEST_F(Roadmap, TheCellNodeSitsMidwayBetweenTheNearestObstaclesAboveAndBelow) {
    // Columns at 100 and 200 see each other around y = 250; at x = 150 the
    // nearest bottom above is 120 (not 60) and the nearest top below is 400.
    squares = {squareAt(150, 30, 30), squareAt(150, 100, 20), squareAt(150, 450, 50)};
    freeSegments = {{100, 200, 100, 300}, {200, 200, 200, 300}};
    clickCount = 3;
    points = {makePoint(30, 30)};
    clickCount = 5;
    buildRoadmap(console);
    // The middle of 120 and 400 is 260; measuring from the farther bottom at 60 would give 230.
    EXPECT_EQ(points.back(), (Point{150, 260, 2}));
}

TEST_F(Roadmap, NoRoadmapPointRemainsOnTheBorders) {
    placeExampleObstacles();
    click({{30, 30}, {470, 470}});
    for (const Point& p : points) {
        EXPECT_NE(p.x, 0) << p;
        EXPECT_NE(p.x, 500) << p;
    }
}

// The user's start is never removed with the border nodes, so the search starts where the user clicked.
TEST_F(Roadmap, AStartOnTheLeftBorderIsKept) {
    placeExampleObstacles();
    click({{0, 30}, {470, 470}});
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.front(), (Point{0, 30, 0}));
    // The second end of the last path line is the start, so the lines lead towards it.
    EXPECT_EQ(pathLines.back().x2, 0);
    EXPECT_EQ(pathLines.back().y2, 30);
}

// The leading start stays although its x is 0, and the three roadmap nodes at x = 0 go. Order
// matters because other tests read the start from the front and the goal from the back.
TEST_F(Roadmap, RemovePointsAtXKeepsTheOrderOfTheRest) {
    points = {{0, 30, 0}, {0, 1, 2}, {5, 2, 2}, {0, 3, 2}, {7, 4, 2}, {0, 5, 2}, {500, 6, 1}};
    removePointsAtX(0);
    EXPECT_EQ(points, (std::vector<Point>{{0, 30, 0}, {5, 2, 2}, {7, 4, 2}, {500, 6, 1}}));
}

}  // namespace
