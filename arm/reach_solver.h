// Reach-to-point as a solver: closed-form inverse kinematics, solved one
// joint at a time from the base outwards with the law of cosines. Where a
// joint has two solutions it keeps to the side it already lies on. Arm and
// target in, the posed arm out, together with what a session prints about
// how it got there; nothing is printed, shown or published here.
#pragma once

#include <array>
#include <optional>

#include "arm/arm.h"

// How joint 2 chose its side: the target's direction a and link 2's
// direction b (degrees, each within half a turn), and, when they lie on
// opposite sides of the x axis, the turn between them through 0 (the
// "short" way, d1) and through half a turn (d2).
struct ReachSide {
    double target_degrees = 0;
    double link_degrees = 0;
    std::optional<std::array<double, 2>> ways;  // d1, d2
};

struct ReachSolution {
    // False when the target lies beyond the arm's full reach of joint 1 (or
    // is not a number): the arm is left as it was.
    bool within_reach = false;
    Arm arm;  // with every turn applied and its kinematics run
    // Each joint's turn in degrees as it was applied, in joint order; none
    // for a joint the solution left alone.
    std::array<std::optional<double>, 3> turns;
    // Joint 2's choice, made after joint 1's turn and before its own.
    std::optional<ReachSide> side;
};

// Solves for the tip at target (world coordinates) from the arm's pose.
ReachSolution solve_reach(const Arm& arm, WorldPoint target);

// The distance the arm reaches from joint 1: its three links stretched out.
double full_reach(const Arm& arm);
