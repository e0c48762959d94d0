// The arc of directions in which a link comes within a margin of a box,
// against every direction tried one by one: each direction that comes
// within the margin lies in the arc, and each well inside the arc comes
// within it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "jointplan/link_directions.h"
#include "jointplan/segment_box.h"

namespace {

constexpr double kTurn = 6.283185307179586;

bool in_arc(double theta, const DirectionArc& arc) {
    const double from_low = theta - arc.low - kTurn * std::floor((theta - arc.low) / kTurn);
    return from_low <= arc.high - arc.low;
}

TEST(LinkDirections, ArcHoldsExactlyTheDirectionsThatComeNear) {
    std::mt19937 random(31);
    std::uniform_real_distribution<double> place(-120, 120);
    std::uniform_real_distribution<double> size(1, 80);
    std::uniform_real_distribution<double> margin(0.05, 6);
    int near_cases = 0;
    int far_cases = 0;
    for (int c = 0; c < 400; ++c) {
        const WorldPoint from{place(random), place(random)};
        const double low_x = place(random);
        const double low_y = place(random);
        const WorldBox box{low_x, low_y, low_x + size(random), low_y + size(random)};
        const double m = margin(random);
        const double length = 75;
        const std::optional<DirectionArc> arc = directions_near_box(from, length, box, m);
        SCOPED_TRACE(testing::Message() << "case " << c);
        if (point_box_distance(from, box) <= m) {
            ASSERT_TRUE(arc);
            EXPECT_GE(arc->high - arc->low, kTurn);
            continue;
        }
        for (int k = 0; k < 3600; ++k) {
            const double theta = k * kTurn / 3600;
            const WorldPoint end{from.x + length * std::cos(theta), from.y + length * std::sin(theta)};
            const double d = segment_box_distance(from, end, box);
            if (d < m - 1e-9) {
                ++near_cases;
                ASSERT_TRUE(arc) << "direction " << theta;
                EXPECT_TRUE(in_arc(theta, *arc)) << "direction " << theta << " at " << d;
            } else if (d > m + 1e-6) {
                ++far_cases;
                // Well inside the arc every direction comes within the margin.
                const bool well_inside = arc && in_arc(theta - 1e-6, *arc) && in_arc(theta + 1e-6, *arc);
                EXPECT_FALSE(well_inside) << "direction " << theta << " at " << d;
            }
        }
    }
    EXPECT_GT(near_cases, 1000);
    EXPECT_GT(far_cases, 1000);
}

}  // namespace
