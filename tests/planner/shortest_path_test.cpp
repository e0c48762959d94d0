#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "clickplan/roadmap.h"
#include "clickplan/shortest_path.h"
#include "clickplan/workspace.h"
#include "tests/planner/planner_fixture.h"

namespace {

using ShortestPath = PlannerTest;

// Runs the search alone over the given points (start first, goal last).
void searchOver(const std::vector<Point>& over, Console& console) {
    points = over;
    clickCount = 4;
    findShortestPath(console);
}

TEST_F(ShortestPath, WorkedExampleRouteRunsFromTheGoalBackToTheStart) {
    placeExampleObstacles();
    click({{30, 30}, {470, 470}});
    EXPECT_EQ(pathLines, (std::vector<Line>{{470, 470, 462, 250}, {462, 250, 250, 24}, {250, 24, 30, 30}}));

    const std::vector<std::string> lines = consoleLines();
    ASSERT_EQ(lines.size(), 17u + 22u + 1u);  // S and B lines, one per expansion, dist
    EXPECT_EQ(lines[17], "Node : 30 30 0.000000");
    EXPECT_EQ(lines[18], "Node : 50 24 20.880613");
    EXPECT_EQ(lines.back(), "dist 750.098150 from 470 470");
    EXPECT_EQ(openNodes.size(), 1u);
}

TEST_F(ShortestPath, EveryVisiblePairIsRecordedOnceFromTheNodeExpandedFirst) {
    squares = {squareAt(250, 250, 50)};
    const std::vector<Point> pts = {{100, 100, 0}, {400, 120, 2}, {250, 400, 2}, {100, 380, 2}, {420, 420, 1}};
    searchOver(pts, console);
    size_t visiblePairs = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        for (size_t j = i + 1; j < pts.size(); ++j) {
            if (segmentIsFree(pts[i], pts[j])) ++visiblePairs;
        }
    }
    EXPECT_EQ(edgeLines.size(), visiblePairs);
    for (size_t i = 0; i < edgeLines.size(); ++i) {
        const Line& e = edgeLines[i];
        for (size_t j = i + 1; j < edgeLines.size(); ++j) {
            const Line& f = edgeLines[j];
            const bool reversed = e.x1 == f.x2 && e.y1 == f.y2 && e.x2 == f.x1 && e.y2 == f.y1;
            EXPECT_FALSE(e == f || reversed) << e << " and " << f;
        }
    }
    // The start is expanded first: its pairs come first, from it, in list order.
    EXPECT_EQ(edgeLines[0], (Line{100, 100, 400, 120}));
    EXPECT_EQ(edgeLines[1], (Line{100, 100, 100, 380}));
}

TEST_F(ShortestPath, WorkedExampleRecordsSeventyNineVisiblePairs) {
    placeExampleObstacles();
    click({{30, 30}, {470, 470}});
    EXPECT_EQ(edgeLines.size(), 79u);
}

TEST_F(ShortestPath, StartAndGoalInSightAreJoinedDirectly) {
    squares = {squareAt(400, 400, 50)};
    searchOver({{10, 10, 0}, {300, 100, 2}, {100, 200, 1}}, console);
    EXPECT_EQ(pathLines, (std::vector<Line>{{100, 200, 10, 10}}));
}

TEST_F(ShortestPath, StartAndGoalAtTheSamePositionAreNeverJoined) {
    searchOver({{100, 100, 0}, {200, 100, 2}, {100, 100, 1}}, console);
    EXPECT_EQ(pathLines, (std::vector<Line>{{100, 100, 200, 100}, {200, 100, 100, 100}}));
    EXPECT_EQ(console.text(),
              "Node : 100 100 0.000000\n"
              "Node : 200 100 100.000000\n"
              "dist 200.000000 from 100 100\n");
}

TEST_F(ShortestPath, TwoPointsAtTheSamePlaceAreEachExpandedAndPrinted) {
    // A square between start and goal; two copies of a waypoint above it.
    squares = {squareAt(200, 100, 20)};
    searchOver({{100, 100, 0}, {200, 150, 2}, {200, 150, 2}, {300, 100, 1}}, console);
    EXPECT_EQ(console.text(),
              "Node : 100 100 0.000000\n"
              "Node : 200 150 111.803399\n"
              "Node : 200 150 111.803399\n"
              "dist 223.606798 from 300 100\n");
    EXPECT_EQ(pathLines, (std::vector<Line>{{300, 100, 200, 150}, {200, 150, 100, 100}}));
    // start to both copies, each copy to the goal; the copies never see each other.
    EXPECT_EQ(edgeLines.size(), 4u);
    // Among equal routes the first found keeps the parent: the goal's parent is
    // the copy expanded first, which is the first copy.
    EXPECT_EQ(searchNodes[3]->parent, searchNodes[1].get());
}

TEST_F(ShortestPath, AnEnclosedGoalIsNeverReached) {
    // The goal sits inside a ring of three overlapping obstacles and a border.
    squares = {squareAt(250, 250, 100), squareAt(250, 250, 75), squareAt(250, 250, 50)};
    searchOver({{10, 10, 0}, {20, 480, 2}, {250, 250, 1}}, console);
    // A segment wholly inside a square is free, but every segment from outside
    // crosses the sides, so nothing reaches (250, 250).
    EXPECT_TRUE(pathLines.empty());
    EXPECT_EQ(console.text(),
              "Node : 10 10 0.000000\n"
              "Node : 20 480 470.106371\n"
              "dist 125250000.000000 from 250 250\n");
}

TEST_F(ShortestPath, AGoalInAPocketOfTheWorkspaceCornerIsNeverReached) {
    // The first obstacle (0..200 x 50..250) and the second (100..250 x -75..75)
    // close off the corner pocket 0..100 x 0..50 against the borders.
    click({{100, 150}, {175, 0}, {400, 400}, {400, 100}, {50, 25}});
    ASSERT_EQ(clickCount, 5);
    EXPECT_TRUE(pathLines.empty());
    EXPECT_EQ(consoleLines().back(), "dist 125250000.000000 from 50 25");
}

TEST_F(ShortestPath, ASingleAndAnEmptyPointListDoNotCrash) {
    searchOver({}, console);
    EXPECT_EQ(console.text(), "");
    searchOver({{5, 6, 0}}, console);
    EXPECT_EQ(console.text(), "dist 0.000000 from 5 6\n");
    EXPECT_TRUE(pathLines.empty());
}

// ---- Independent check of optimality --------------------------------------

double length(const Line& l) { return std::hypot(double(l.x1 - l.x2), double(l.y1 - l.y2)); }

// Floyd-Warshall over the points, with an edge wherever `visible` says so.
template <typename Visible>
double shortestDistance(const std::vector<Point>& pts, Visible visible) {
    const double inf = std::numeric_limits<double>::infinity();
    const size_t n = pts.size();
    std::vector<std::vector<double>> d(n, std::vector<double>(n, inf));
    for (size_t i = 0; i < n; ++i) {
        d[i][i] = 0;
        for (size_t j = 0; j < n; ++j) {
            if (i != j && visible(pts[i], pts[j])) d[i][j] = length(Line{pts[i].x, pts[i].y, pts[j].x, pts[j].y});
        }
    }
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (d[i][k] + d[k][j] < d[i][j]) d[i][j] = d[i][k] + d[k][j];
    return d[0][n - 1];
}

TEST_F(ShortestPath, RandomScenariosStoreAShortestRouteOfFreeSegments) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> centre(-40, 540);  // obstacles partly outside too
    std::uniform_int_distribution<int> click(0, 499);
    int scenarios = 0, reached = 0, exact = 0;
    while (scenarios < 400) {
        resetWorkspace();
        console.clear();
        for (int k = 0; k < 3; ++k) placeClick(centre(random), centre(random), console);
        // Start and goal clicks as a user would make them; those inside are
        // refused. Now and then the goal repeats the start, or the start sits
        // on the first obstacle's left side.
        if (scenarios % 20 == 3 && squares[0].left >= 0) placeClick(squares[0].left, squares[0].y, console);
        while (clickCount < 4) placeClick(click(random), click(random), console);
        if (scenarios % 10 == 5) placeClick(points[0].x, points[0].y, console);
        while (clickCount < 5) placeClick(click(random), click(random), console);
        ++scenarios;
        const std::vector<Point> pts = points;
        const Point start = pts.front(), goal = pts.back();

        // segmentIsFree is not symmetric: the search joins a pair when it is free
        // from the node expanded first, so its graph lies between these two.
        const double whenBoth = shortestDistance(
            pts, [](const Point& a, const Point& b) { return segmentIsFree(a, b) && segmentIsFree(b, a); });
        const double whenEither = shortestDistance(
            pts, [](const Point& a, const Point& b) { return segmentIsFree(a, b) || segmentIsFree(b, a); });

        if (pathLines.empty()) {
            EXPECT_TRUE(std::isinf(whenBoth)) << "scenario " << scenarios;
            EXPECT_EQ(consoleLines().back().rfind("dist 125250000.000000", 0) == 0,
                      openNodes.front()->point.x == goal.x && openNodes.front()->point.y == goal.y);
            continue;
        }
        ++reached;
        double route = 0;
        for (size_t i = 0; i < pathLines.size(); ++i) {
            const Line& l = pathLines[i];
            route += length(l);
            // Free as the search tested it: from the parent, expanded first.
            EXPECT_TRUE(segmentIsFree({l.x2, l.y2}, {l.x1, l.y1})) << "scenario " << scenarios << " " << l;
            if (i + 1 < pathLines.size()) {
                EXPECT_EQ(l.x2, pathLines[i + 1].x1);
                EXPECT_EQ(l.y2, pathLines[i + 1].y1);
            }
        }
        EXPECT_EQ(pathLines.front().x1, goal.x);
        EXPECT_EQ(pathLines.front().y1, goal.y);
        EXPECT_EQ(pathLines.back().x2, start.x);
        EXPECT_EQ(pathLines.back().y2, start.y);
        EXPECT_LE(route, whenBoth + 1e-6) << "scenario " << scenarios;
        EXPECT_GE(route, whenEither - 1e-6) << "scenario " << scenarios;
        if (std::fabs(whenBoth - whenEither) < 1e-9) {
            ++exact;
            EXPECT_NEAR(route, whenBoth, 1e-6) << "scenario " << scenarios;
        }
    }
    // Most scenarios reach the goal, and nearly all of them do not depend on
    // the asymmetry at all, so the check is an equality there.
    EXPECT_GT(reached, 300);
    EXPECT_GT(exact, reached * 9 / 10);
    RecordProperty("reached", reached);
    RecordProperty("exact", exact);
}

}  // namespace
