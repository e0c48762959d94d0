// The joint-state message: the arm's four angles, each within half a turn
// either way, and the painting digit as text, each field followed by one
// space, with no terminator. The server
// writes one per move; the client reads them back into its mirror values.
#pragma once

#include <string>

#include "arm/arm.h"

// What the client keeps from one message to the next; zero before the first.
struct MirrorValues {
    double base = 0.0;
    double joint_1 = 0.0;
    double joint_2 = 0.0;
    double joint_3 = 0.0;
    int painting = 0;  // only exactly 1 means the brush is down
};

// "0 90 0 0 0 " for the start-up pose: default-formatted doubles (6 significant
// digits, exponent form for very small or large values) in the "C" locale.
// Each angle travels reduced to (-180, 180] (see angle_for_message), so that
// its six digits stay fine however far the arm has wound; the arm keeps its
// own angles as they are.
std::string format_joint_state(const Arm& arm, bool painting);

// The angle as a message carries it: unchanged when it lies in (-180, 180],
// otherwise the angle in that range that poses the arm the same way through
// the kinematics (which is not always a whole number of 360s away: 360 itself
// becomes -4.1136e-07).
double angle_for_message(double degrees);

// Reads four reals and one integer from exactly count bytes, the way a text
// stream extracts them. The first field that is missing or cannot be read
// stops the reading: it and every later field keep their previous values.
// Anything after the fifth field is ignored.
void parse_joint_state(const char* bytes, int count, MirrorValues& mirror_values);

// The values as the client prints them: "0 90 0 0 0" (no trailing space).
std::string format_mirror_values(const MirrorValues& mirror_values);
