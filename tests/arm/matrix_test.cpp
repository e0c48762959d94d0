/*
 * Checks the matrix product and the joint transform that place the arm's points. Points are 4 x 1
 * columns whose last entry is 1, which is what lets a transform's offset act on them, and chained
 * transforms apply from right to left.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "arm/matrix.h"

TEST(Matrix, NewColumnIsZeroAndOriginHasUnitW) {
    Matrix column(4, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(column.at(i, 0), 0.0);
    column.at(3, 0) = 1;
    const Matrix origin = origin_point();
    EXPECT_EQ(origin.rows, 4);
    EXPECT_EQ(origin.cols, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(origin.at(i, 0), column.at(i, 0));
}

TEST(Matrix, ProductShapesFollowOperandsWhichStayUnchanged) {
    const Matrix a = joint_transform(30, 5);
    const Matrix b = joint_transform(-60, 7);
    // Copied before the product, so that a multiply writing into its left operand would show up
    // below.
    const Matrix a_before = a;
    const Matrix ab = a.multiply(b);
    EXPECT_EQ(ab.rows, 4);
    EXPECT_EQ(ab.cols, 4);
    const Matrix p = ab.multiply(origin_point());
    EXPECT_EQ(p.rows, 4);
    EXPECT_EQ(p.cols, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(a.at(i, j), a_before.at(i, j));
    // Rotation by 30 then -60 is rotation by -30; translations 5 then 7 rotated by 30.
    EXPECT_NEAR(ab.at(0, 0), std::cos(degrees_to_radians(-30)), 1e-12);
    EXPECT_NEAR(p.at(0, 0), 5 + 7 * std::cos(degrees_to_radians(30)), 1e-12);
    EXPECT_NEAR(p.at(1, 0), 7 * std::sin(degrees_to_radians(30)), 1e-12);
}

TEST(Matrix, JointTransformLeavesTheOriginOnItsOffset) {
    for (double theta : {0.0, 37.5, -90.0, 450.0})
        for (double a : {0.0, 150.0, -3.25}) {
            const Matrix p = joint_transform(theta, a).multiply(origin_point());
            // Exact even at odd angles: the origin's zero coordinates cancel every rotation term
            // and leave only the offset.
            EXPECT_EQ(p.at(0, 0), a);
            EXPECT_EQ(p.at(1, 0), 0.0);
            EXPECT_EQ(p.at(2, 0), 0.0);
            EXPECT_EQ(p.at(3, 0), 1.0);
        }
}

TEST(Matrix, ShortenedPiShowsInARightAngle) {
    const Matrix p = joint_transform(90, 0).multiply(joint_transform(0, 150)).multiply(origin_point());
    const double r = 90 * 3.14159265 / 180;
    EXPECT_EQ(p.at(0, 0), 150 * std::cos(r));
    EXPECT_NEAR(p.at(0, 0), 2.69e-7, 0.01e-7);
    // The sine of an angle that close to a right angle differs from 1 by about 2e-18, too little
    // for a double to hold, so y is exact while x is not.
    EXPECT_EQ(p.at(1, 0), 150.0);
}
