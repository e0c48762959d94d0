/*
 * Sends clicks to placeClick and checks the global workspace they leave, then checks the shapes
 * and styles used for drawing. The click count gives a click its role: three obstacles, the start,
 * the goal, and after that nothing. A refused click is not counted, so the next one takes the same
 * role. The drawing tests need no workspace, as they work from a Square, a radius or a point kind
 * alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

#include "clickplan/obstacle_glyph.h"
#include "clickplan/placement.h"
#include "clickplan/workspace.h"
#include "tests/planner/planner_fixture.h"

// These operators stand outside the unnamed namespace so that argument-dependent lookup finds them
// when std::vector compares its elements and gtest prints them.
inline bool operator==(const GlyphVertex& a, const GlyphVertex& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const GlyphVertex& v) {
    return out << "(" << v.x << ", " << v.y << ")";
}

namespace {

using Clicks = PlannerTest;

// The obstacles shrink from 200 to 150 to 100 by order of placing. The 14 free segments are one on
// each side border and twelve from obstacle corners, four per obstacle.
TEST_F(Clicks, ThreeObstaclesThenStartThenGoal) {
    EXPECT_TRUE(placeClick(150, 150, console));
    EXPECT_TRUE(placeClick(350, 300, console));
    EXPECT_TRUE(freeSegments.empty());
    EXPECT_TRUE(placeClick(200, 400, console));
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0].size, 200);
    EXPECT_EQ(squares[1].size, 150);
    EXPECT_EQ(squares[2].size, 100);
    EXPECT_EQ(freeSegments.size(), 14u);  // built right after the third obstacle
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(console.text(), "");

    EXPECT_TRUE(placeClick(30, 30, console));
    EXPECT_EQ(points, (std::vector<Point>{{30, 30, 0}}));
    EXPECT_EQ(clickCount, 4);
    EXPECT_EQ(console.text(), "");

    EXPECT_TRUE(placeClick(470, 470, console));
    EXPECT_EQ(clickCount, 5);
    EXPECT_EQ(points.front().kind, 0);
    EXPECT_EQ(points.back(), (Point{470, 470, 1}));
    // Between the start in front and the goal at the back, the goal click has put only roadmap
    // nodes, kind 2.
    for (size_t i = 1; i + 1 < points.size(); ++i) EXPECT_EQ(points[i].kind, 2) << points[i];
    EXPECT_EQ(pathLines.size(), 3u);
}

// The first obstacle covers 50..250 both ways. So (51, 249) is inside by one unit and refused,
// while (50, 150) lies on the side and is taken.
TEST_F(Clicks, AStartOrGoalStrictlyInsideAnObstacleIsIgnored) {
    placeExampleObstacles();
    const struct {
        int x, y;
        bool taken;
        const char* why;
    } starts[] = {
        {150, 150, false, "centre of the first obstacle"},
        {51, 249, false, "just inside the corner"},
        {50, 150, true, "on the left side"},
    };
    for (const auto& c : starts) {
        resetWorkspace();
        placeExampleObstacles();
        EXPECT_EQ(placeClick(c.x, c.y, console), c.taken) << c.why;
        EXPECT_EQ(points.size(), c.taken ? 1u : 0u) << c.why;
        // A refused start leaves the count at 3, which is what makes the next click a start again.
        EXPECT_EQ(clickCount, c.taken ? 4 : 3) << c.why;
    }

    resetWorkspace();
    placeExampleObstacles();
    click({{30, 30}});
    // Kept to show that a refused goal neither adds nor removes free segments; the empty console
    // below shows that no roadmap was printed either.
    const size_t segments = freeSegments.size();
    EXPECT_FALSE(placeClick(300, 300, console));  // inside the second obstacle
    EXPECT_EQ(clickCount, 4);
    EXPECT_EQ(points.size(), 1u);
    EXPECT_EQ(freeSegments.size(), segments);
    EXPECT_EQ(console.text(), "");
    EXPECT_TRUE(placeClick(470, 470, console));  // the next click is again the goal
    EXPECT_EQ(points.back(), (Point{470, 470, 1}));
}

// The second click repeats the first, and the third lies outside the workspace. The third obstacle
// has half-side 50, so its left side is at -5 - 50 = -55, kept without clamping.
TEST_F(Clicks, ObstacleClicksAreNeverRefused) {
    click({{150, 150}, {150, 150}, {-5, 600}});
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[2].left, -55);
    EXPECT_EQ(clickCount, 3);
}

// Both late clicks fall inside obstacles, yet placeClick returns true: the refusal applies to the
// start and the goal only. The count still goes on, from 5 to 7.
TEST_F(Clicks, ClicksAfterTheGoalChangeNothingButTheCount) {
    placeExampleObstacles();
    click({{30, 30}, {470, 470}});
    const auto before = std::make_tuple(
        squares.size(), points.size(), freeSegments.size(), edgeLines.size(), pathLines.size(), console.text());
    EXPECT_TRUE(placeClick(100, 100, console));
    EXPECT_TRUE(placeClick(300, 300, console));
    EXPECT_EQ(
        before,
        std::make_tuple(
            squares.size(), points.size(), freeSegments.size(), edgeLines.size(), pathLines.size(), console.text()));
    EXPECT_EQ(clickCount, 7);
}

// The size follows the number of clicks since the reset, so the first obstacle after it is 200
// wide again, not 150.
TEST_F(Clicks, AResetAfterOneObstacleStartsOverWithTheLargeOne) {
    click({{100, 100}});
    resetWorkspace();
    click({{300, 300}});
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_EQ(squares[0].size, 200);
}

// ---- What is drawn ---------------------------------------------------------

std::vector<GlyphVertex> verticesOf(const GlyphShape& shape) { return shape.vertices; }

// Pins the list of shapes for size 200, where the obstacle covers 50..250. Offsets scale with the
// size: the inset is 0.05 * 200 = 10, giving 60 and 240, and the corner squares are 0.35 * 200 =
// 70 wide. The checks below go by index, so a shape added or moved shifts all that follow it.
TEST(ObstacleGlyph, TheExampleObstacleAt150) {
    const Square s = squareAt(150, 150, 100);
    const std::vector<GlyphShape> glyph = obstacleGlyph(s);
    ASSERT_EQ(glyph.size(), 16u);
    using K = GlyphShape::Kind;
    // Nine polygons come first: the inset square, four corner squares and four bars. Then come the
    // large disc, the two lines of the cross, three smaller discs and the triangle.
    const K kinds[] = {K::polygon,
                       K::polygon,
                       K::polygon,
                       K::polygon,
                       K::polygon,
                       K::polygon,
                       K::polygon,
                       K::polygon,
                       K::polygon,
                       K::disc,
                       K::line,
                       K::line,
                       K::disc,
                       K::disc,
                       K::disc,
                       K::polygon};
    for (size_t i = 0; i < glyph.size(); ++i) EXPECT_EQ(glyph[i].kind, kinds[i]) << i;

    // Layer 1: the inset square.
    EXPECT_EQ(verticesOf(glyph[0]), (std::vector<GlyphVertex>{{60, 60}, {60, 240}, {240, 240}, {240, 60}}));
    EXPECT_EQ(glyph[0].colour.r, 0.4);
    // Layer 2: corner squares of side 70.
    EXPECT_EQ(verticesOf(glyph[1]), (std::vector<GlyphVertex>{{50, 50}, {50, 120}, {120, 120}, {120, 50}}));
    // A corner square starts at the obstacle's own corner and runs inwards, here from 250 to 250 -
    // 70 = 180.
    EXPECT_EQ(verticesOf(glyph[3]), (std::vector<GlyphVertex>{{250, 250}, {250, 180}, {180, 180}, {180, 250}}));
    // Layer 3: the top bar.
    EXPECT_EQ(verticesOf(glyph[5]), (std::vector<GlyphVertex>{{130, 54}, {130, 150}, {170, 150}, {170, 54}}));
    // Layer 4: the large disc; layer 5: the cross with width 6.
    EXPECT_EQ(glyph[9].radius, 76.0f);
    EXPECT_EQ(glyph[9].cx, 150.0f);
    EXPECT_EQ(glyph[10].lineWidth, 6.0);
    // The cross spans the large disc exactly: 150 - 76 = 74 and 150 + 76 = 226.
    EXPECT_EQ(glyph[10].y1, 74.0);
    EXPECT_EQ(glyph[10].y2, 226.0);
    EXPECT_EQ(glyph[11].x1, 74.0);
    // Layers 6 and 7.
    EXPECT_EQ(glyph[12].radius, 40.0f);
    EXPECT_EQ(glyph[13].cx, 140.0f);
    EXPECT_EQ(glyph[14].cx, 160.0f);
    EXPECT_EQ(glyph[14].cy, 140.0f);
    EXPECT_FLOAT_EQ(glyph[14].radius, 14.0f);
    // Layer 8: the triangle.
    EXPECT_EQ(verticesOf(glyph[15]), (std::vector<GlyphVertex>{{126, 144}, {174, 144}, {150, 176}}));
    EXPECT_EQ(glyph[15].colour.g, 0.3);
}

TEST(ObstacleGlyph, VerticesAreTruncatedTowardZero) {
    // The third obstacle (size 100) near the top-left corner: 0.05 s = 5,
    // 0.35 s = 35, 0.02 s = 2, 0.12 s = 12, 0.03 s = 3, and negative coordinates
    // truncate toward zero.
    const Square s = squareAt(-3, 20, 50);  // left -53, top -30
    const std::vector<GlyphShape> glyph = obstacleGlyph(s);
    EXPECT_EQ(verticesOf(glyph[0]), (std::vector<GlyphVertex>{{-48, -25}, {-48, 65}, {42, 65}, {42, -25}}));
    EXPECT_EQ(verticesOf(glyph[15]), (std::vector<GlyphVertex>{{-15, 17}, {9, 17}, {-3, 33}}));

    // Size 150: 0.35 s = 52.5 and 0.05 s = 7.5 are truncated, 0.12 s = 18 is not.
    const Square m = squareAt(200, 200, 75);  // 125..275
    const std::vector<GlyphShape> g = obstacleGlyph(m);
    // The finished coordinate is truncated, not the offset: 275 - 7.5 = 267.5 becomes 267, whereas
    // an offset cut to 7 would give 268.
    EXPECT_EQ(verticesOf(g[0]), (std::vector<GlyphVertex>{{132, 132}, {132, 267}, {267, 267}, {267, 132}}));
    EXPECT_EQ(verticesOf(g[1]), (std::vector<GlyphVertex>{{125, 125}, {125, 177}, {177, 177}, {177, 125}}));
    // The line width is not truncated: 0.03 * 150 stays 4.5.
    EXPECT_EQ(g[10].lineWidth, 4.5);
}

// Vertex 0 and vertex 1 both lie at angle 0, so vertex k lies at k - 1 steps and the last one,
// vertex 100, at 99 steps. That is about 6.2204, short of a full turn of about 6.2832, which
// leaves the last vertex just before the first, with y below 0.
TEST(DiscOutline, OneHundredAndOneVerticesStoppingShortOfAFullTurn) {
    const std::vector<DiscVertex> v = discVertices(10.0f);
    ASSERT_EQ(v.size(), 101u);
    EXPECT_EQ(v[0].x, 10.0);
    EXPECT_EQ(v[0].y, 0.0);
    EXPECT_EQ(v[1].x, 10.0);  // angle 0 twice
    EXPECT_EQ(v[1].y, 0.0);
    const double step = 0.06283199787139893;
    double last = 0;
    // The angle is summed step by step, as one product could round differently from a running sum.
    for (int k = 0; k < 99; ++k) last += step;
    EXPECT_DOUBLE_EQ(v[100].x, 10.0 * std::cos(last));
    EXPECT_DOUBLE_EQ(v[100].y, 10.0 * std::sin(last));
    EXPECT_LT(last, 6.2831853);
    EXPECT_LT(v[100].y, 0.0);
}

// The argument is the kind stored in a Point: 0 for the start, 1 for the goal, 2 for roadmap
// nodes, which are drawn smaller.
TEST(PointStyles, StartGoalAndRoadmapPoints) {
    EXPECT_EQ(pointStyle(0).size, 15);
    EXPECT_EQ(pointStyle(0).colour.g, 0.5);
    EXPECT_EQ(pointStyle(1).size, 15);
    EXPECT_EQ(pointStyle(1).colour.b, 1.0);
    EXPECT_EQ(pointStyle(2).size, 5);
    EXPECT_EQ(pointStyle(2).colour.r, 0.7);
}

}  // namespace
