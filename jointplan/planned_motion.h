// A motion of the whole arm through joint space, as a planner found it:
// what goto and home run, and why there is none when there is none.
#pragma once

#include <cstddef>
#include <vector>

#include "arm/frames.h"

struct PlannedMotion {
    enum class Outcome { found, unreachable, nopath };
    Outcome outcome = Outcome::nopath;
    // Unwrapped angles from the start pose to the exact goal pose; each
    // pair of neighbours is one straight joint-space motion. Empty unless found.
    std::vector<JointAngles> waypoints;
    double length_degrees = 0;      // summed over joints and motions
    double lattice_degrees = 0;     // the same for the lattice motion before it was pulled taut
    std::size_t nodes_settled = 0;  // lattice nodes the search settled
    // Whether the lattice motion is the shortest (false: the search took
    // the first it found after settling many nodes, see joint_planner.cpp).
    bool shortest = true;
};
