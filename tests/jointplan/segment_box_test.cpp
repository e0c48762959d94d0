// A link against an open rectangle: touching edges and corners is allowed,
// passing through the inside is not; the distance to the inside bounds how
// far a link may move before it can enter.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "jointplan/segment_box.h"
#include "tests/jointplan/independent_check.h"

namespace {

const WorldBox kBox{0, 0, 10, 10};

struct SegmentCase {
    const char* what;
    WorldPoint a;
    WorldPoint b;
    bool enters;
    double distance;
};

const SegmentCase kCases[] = {
    {"through the middle", {-5, 5}, {15, 5}, true, 0},
    {"diagonal through", {-1, -1}, {11, 11}, true, 0},
    {"wholly inside", {2, 2}, {3, 8}, true, 0},
    {"a point inside", {5, 5}, {5, 5}, true, 0},
    {"ending just inside", {-5, 5}, {0.001, 5}, true, 0},
    {"along the bottom edge", {-5, 0}, {15, 0}, false, 0},
    {"along the left edge, inside its length", {0, 2}, {0, 8}, false, 0},
    {"touching the corner diagonally", {-5, 5}, {5, 15}, false, 0},
    {"touching a corner end-on", {10, 10}, {20, 20}, false, 0},
    {"ending on the left edge", {-5, 5}, {0, 5}, false, 0},
    {"a point on the edge", {0, 5}, {0, 5}, false, 0},
    {"a point at a corner", {10, 0}, {10, 0}, false, 0},
    {"passing beside", {-5, 12}, {15, 12}, false, 2},
    {"straight above", {5, 13}, {5, 20}, false, 3},
};

TEST(SegmentBox, TableOfCasesEntersAndDistance) {
    for (const SegmentCase& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(segment_enters_box(c.a, c.b, kBox), c.enters);
        EXPECT_EQ(segment_enters_box(c.b, c.a, kBox), c.enters);  // either direction
        if (c.enters) {
            EXPECT_EQ(segment_box_distance(c.a, c.b, kBox), 0);
        } else {
            EXPECT_NEAR(segment_box_distance(c.a, c.b, kBox), c.distance, 1e-12);
        }
    }
}

TEST(SegmentBox, PassingTheCornerMeasuresToTheCorner) {
    // The segment x + y = 26 from (12, 14) to (14, 12); the nearest corner is (10, 10).
    EXPECT_NEAR(segment_box_distance({12, 14}, {14, 12}, kBox), 6 / std::sqrt(2.0), 1e-12);
}

TEST(SegmentBox, BoxWithoutInsideIsNeverEntered) {
    const WorldBox flat{0, 5, 10, 5};
    EXPECT_FALSE(segment_enters_box({5, 0}, {5, 10}, flat));
    EXPECT_EQ(segment_box_distance({5, 0}, {5, 10}, flat), INFINITY);
}

// Random segments against the tests' own separating-axis judgement, and
// the distance checked by sampling: no sampled point of the segment lies
// nearer than the distance, and the distance is attained within sampling.
TEST(SegmentBox, AgreesWithSeparatingAxesOnRandomSegments) {
    std::mt19937 random(27);
    std::uniform_real_distribution<double> coordinate(-8, 18);
    std::uniform_int_distribution<int> grid(-4, 14);  // whole numbers: edges and corners are hit exactly
    for (int i = 0; i < 20000; ++i) {
        WorldPoint a{coordinate(random), coordinate(random)};
        WorldPoint b{coordinate(random), coordinate(random)};
        if (i % 2) {
            a = {double(grid(random)), double(grid(random))};
            b = {double(grid(random)), double(grid(random))};
        }
        ASSERT_EQ(segment_enters_box(a, b, kBox), crosses_open_box(a, b, 0, 0, 10, 10))
            << a.x << "," << a.y << " " << b.x << "," << b.y;
        const double distance = segment_box_distance(a, b, kBox);
        double sampled = INFINITY;
        for (int s = 0; s <= 400; ++s) {
            const double t = s / 400.0;
            const double x = a.x + t * (b.x - a.x);
            const double y = a.y + t * (b.y - a.y);
            sampled = std::min(sampled, std::hypot(std::max({-x, 0.0, x - 10}), std::max({-y, 0.0, y - 10})));
        }
        ASSERT_LE(distance, sampled + 1e-9);
        ASSERT_GE(distance, sampled - std::hypot(b.x - a.x, b.y - a.y) / 400 - 1e-9);
    }
}

}  // namespace
