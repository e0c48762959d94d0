// The trail's duplicate test is a hash lookup; these cases hold it to the
// plain rule: a dot is new exactly when no earlier dot has both coordinates
// equal, and the list keeps the order of first appearance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "arm/paint_trail.h"

namespace {

bool linear_contains(const std::vector<CanvasPoint>& dots, CanvasPoint dot) {
    return std::find(dots.begin(), dots.end(), dot) != dots.end();
}

}  // namespace

TEST(PaintTrailIndex, AgreesWithALinearScanOnARandomStreamFullOfRepeats) {
    // A small range makes most draws repeats; negative coordinates included.
    std::mt19937 random(8);
    std::uniform_int_distribution<int32_t> coordinate(-20, 20);
    PaintTrail trail;
    std::vector<CanvasPoint> model;
    for (int i = 0; i < 20000; ++i) {
        const CanvasPoint dot{coordinate(random), coordinate(random)};
        const bool fresh = !linear_contains(model, dot);
        ASSERT_EQ(trail.contains(dot), !fresh) << i;
        ASSERT_EQ(trail.add(dot), fresh) << i;
        if (fresh) model.push_back(dot);
        ASSERT_TRUE(trail.contains(dot));
    }
    EXPECT_EQ(trail.dots(), model);
    EXPECT_EQ(trail.size(), model.size());
    EXPECT_EQ(model.size(), 41u * 41u);  // every pixel of the range, once
}

TEST(PaintTrailIndex, DotsThatShareBitsOrSwapCoordinatesStayDistinct) {
    // Pairs a careless key (x ^ y, x + y, sign loss, one coordinate) would merge.
    const std::vector<CanvasPoint> dots = {
        {1, 2},
        {2, 1},
        {0, 3},
        {3, 0},
        {-1, 0},
        {0, -1},
        {-1, -1},
        {1, 1},
        {INT32_MIN, 0},
        {0, INT32_MIN},
        {INT32_MAX, -1},
        {-1, INT32_MAX},
        {INT32_MIN, INT32_MAX},
        {INT32_MAX, INT32_MIN},
    };
    PaintTrail trail;
    for (const CanvasPoint& dot : dots) {
        EXPECT_FALSE(trail.contains(dot)) << dot.x << "," << dot.y;
        EXPECT_TRUE(trail.add(dot)) << dot.x << "," << dot.y;
    }
    for (const CanvasPoint& dot : dots) EXPECT_FALSE(trail.add(dot)) << dot.x << "," << dot.y;
    EXPECT_EQ(trail.dots(), dots);
}

TEST(PaintTrailIndex, AFullHalfDiscOfDotsKeepsItsOrderAndRejectsEveryRepeat) {
    // Every dot the brush can leave above joint 1, in scan order, then all again.
    PaintTrail trail;
    std::vector<CanvasPoint> order;
    for (int y = 0; y <= 325; ++y)
        for (int x = -325; x <= 325; ++x)
            if (x * x + y * y <= 325 * 325) {
                const CanvasPoint dot = {x + 470, 465 - y};
                ASSERT_TRUE(trail.add(dot));
                order.push_back(dot);
            }
    for (const CanvasPoint& dot : order) ASSERT_FALSE(trail.add(dot));
    EXPECT_GT(trail.size(), 166000u);
    EXPECT_EQ(trail.dots(), order);
    EXPECT_FALSE(trail.contains({470 + 326, 465}));
}

TEST(PaintTrailIndex, ClearingForgetsEveryDotAndIsCounted) {
    PaintTrail trail;
    for (int i = 0; i < 100; ++i) trail.add({i, -i});
    EXPECT_EQ(trail.clears(), 0u);
    trail.clear();
    EXPECT_EQ(trail.clears(), 1u);
    EXPECT_EQ(trail.size(), 0u);
    EXPECT_FALSE(trail.contains({5, -5}));
    EXPECT_TRUE(trail.add({5, -5}));
    EXPECT_EQ(trail.dots(), (std::vector<CanvasPoint>{{5, -5}}));
}
