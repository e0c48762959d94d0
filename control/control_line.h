// One line of the control protocol (docs/CONTROL.md), read into a command or
// refused with its answer, and the pieces the answers are written with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arm/frames.h"

enum class ControlVerb {
    state,
    turn,
    joints,
    moveto,
    path,
    go_to,
    paint,
    clear,
    tipspeed,
    jointspeed,
    home,
    wait,
    help,
    stop,
    token,
    watch,    // the state stream on
    unwatch,  // and off
    now,      // "?": the arm this moment, ahead of anything waiting
};

// The commands that move nothing, paint nothing and change no setting: what
// a connection that does not hold the arm may send.
bool only_reads(ControlVerb verb);

struct ControlCommand {
    ControlVerb verb = ControlVerb::state;
    int joint = 0;                    // turn: 1 to 3
    std::vector<double> values;       // turn: D; joints: J1 J2 J3; tipspeed, jointspeed: V; wait: MS
    std::vector<WindowPoint> points;  // window pixels; moveto, goto: one; path: 1 to kMostPathPoints
    bool paint = false;               // paint on / off
    std::string secret;               // token: everything after "token "
};

struct ParsedLine {
    enum class Kind {
        skip,     // blank or a comment: no answer
        command,  // command holds it
        refused,  // answer holds the error line, without its line feed
    };
    Kind kind = Kind::skip;
    ControlCommand command;
    std::string answer;
};

// Long enough for a path of 10,000 points of window pixels with decimals.
constexpr std::size_t kLongestControlLine = 256 * 1024;
constexpr std::size_t kMostPathPoints = 10000;
constexpr double kLargestCoordinate = 100000;
constexpr double kLargestAngle = 36000;
constexpr double kSlowestSpeed = 1;
constexpr double kFastestSpeed = 100000;
constexpr double kLongestWaitMs = 600000;

// Reads one line, without its line feed; a carriage return at its end is
// ignored.
ParsedLine parse_control_line(std::string_view line);

// A decimal number: optional sign, digits with an optional fraction, an
// optional exponent; finite. Nothing for anything else.
std::optional<double> parse_control_number(std::string_view word);

// The shortest text that reads back to the same double ("90", "0.1",
// "89.99999999999997").
std::string exact_number_text(double value);

// Controller text to repeat in an answer: in double quotes, at most 40 bytes
// of it, anything outside printable ASCII and the quote and backslash as \xHH.
std::string quoted_for_answer(std::string_view text);

// "error toolong: a line holds at most 262144 bytes".
std::string too_long_answer();

// "ok state turn joints ...": the answer to help.
std::string help_answer();
