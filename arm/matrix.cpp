/*
 * Supplies the transforms that forward kinematics chains, and the column it applies them to.
 * Storage is fixed, so neither dimension may exceed 4.
 */
#include "arm/matrix.h"

#include <cmath>

Matrix::Matrix(int rows_, int cols_) : rows(rows_), cols(cols_), m{} {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m[i][j] = 0.0;
}

Matrix Matrix::multiply(const Matrix& right) const {
    Matrix product(rows, right.cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < right.cols; ++j)
            for (int k = 0; k < cols; ++k) product.m[i][j] = right.m[k][j] * m[i][k] + product.m[i][j];
    return product;
}

// The shift is not turned by this transform's own angle, only by those multiplied in on its left:
// with 90 and 150 the origin lands on (150, 0).
Matrix joint_transform(double theta_degrees, double a) {
    const double r = degrees_to_radians(theta_degrees);
    const double c = std::cos(r);
    const double s = std::sin(r);
    Matrix t(4, 4);
    // One row of the matrix per line.
    // clang-format off
    t.m[0][0] = c;  t.m[0][1] = -s; t.m[0][2] = 0; t.m[0][3] = a;
    t.m[1][0] = s;  t.m[1][1] = c;  t.m[1][2] = 0; t.m[1][3] = 0;
    t.m[2][0] = 0;  t.m[2][1] = 0;  t.m[2][2] = 1; t.m[2][3] = 0;
    t.m[3][0] = 0;  t.m[3][1] = 0;  t.m[3][2] = 0; t.m[3][3] = 1;
    // clang-format on
    return t;
}

Matrix origin_point() {
    Matrix p(4, 1);
    // The 1 in the last row picks up the translation column; with 0 every offset would vanish.
    p.m[3][0] = 1;
    return p;
}
