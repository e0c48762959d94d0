// A small dense matrix of doubles over fixed 4 x 4 row-major storage: enough for
// homogeneous planar transforms (4 x 4) and points (4 x 1).
#pragma once

struct Matrix {
    int rows;
    int cols;
    double m[4][4];

    // Sets the shape and zeroes the rows x cols elements in use.
    Matrix(int rows, int cols);

    double& at(int i, int j) { return m[i][j]; }
    double at(int i, int j) const { return m[i][j]; }

    // The product this * right; the shapes must agree (cols == right.rows).
    Matrix multiply(const Matrix& right) const;
};

// All angles in the system are converted with this shortened pi, and a full
// turn is written as 6.2831853. Kept on purpose: every pose, every printed
// angle and every message depends on these digits, so existing transcripts and
// a peer of an earlier version (client or server) agree only with them; the
// message format accounts for the kinematic turn they give (angle_for_message).
constexpr double kPi = 3.14159265;
constexpr double kFullTurn = 6.2831853;

inline double degrees_to_radians(double degrees) { return degrees * kPi / 180; }
inline double radians_to_degrees(double radians) { return radians * 180 / kPi; }

// Rotation about z by theta degrees followed by a translation of a along x.
Matrix joint_transform(double theta_degrees, double a);

// The homogeneous origin (0, 0, 0, 1) as a column.
Matrix origin_point();
