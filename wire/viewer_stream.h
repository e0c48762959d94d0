// The new stream a viewer gets once it has said hello (docs/PROTOCOL.md): the
// joint-state message with every digit of each angle, dot tokens "@X,Y "
// naming dots of the server's picture, for the catch-up of a viewer that joins
// late or falls behind, (version 3) obstacle tokens "!L,T,R,B " naming the
// obstacles on the canvas, and (version 4) the clear token "#clear " that
// empties the picture at its place in the stream, and the refusal token
// "?REASON " that a refused viewer gets before the server closes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "arm/arm.h"
#include "arm/canvas_obstacle.h"
#include "arm/canvas_point.h"

// The line a viewer of this suite sends as soon as it connects.
constexpr std::string_view kViewerHello = "tintlimb hello 4\n";
// The stream version this side reads and writes.
constexpr int kStreamVersion = 4;
// The oldest version a hello may name; 2 is the stream without obstacles.
constexpr int kOldestStreamVersion = 2;
// The first version whose catch-up carries obstacle tokens.
constexpr int kObstacleStreamVersion = 3;
// The first version that gets the clear token.
constexpr int kClearStreamVersion = 4;
// The first version told why it is refused.
constexpr int kRefusalStreamVersion = 4;

// The clear token with its trailing space: every dot before it is gone from
// the picture. Like dots, it stands only between messages.
constexpr std::string_view kClearToken = "#clear ";
// Whether a token (without its trailing space) is the clear token.
inline bool is_clear_token(std::string_view token) { return token == kClearToken.substr(0, kClearToken.size() - 1); }

// Five fields as in the old-style message, but each angle is the arm's own
// double in the shortest text that reads back to the very same double, not
// reduced to half a turn: "0 91 0 0 0 ", "0 89.99999999999997 0 0 1 ". The
// reader is parse_joint_state, unchanged.
std::string format_exact_joint_state(const Arm& arm, bool painting);

// "@470,140 ": the dot token of one dot, with its trailing space.
std::string format_dot_token(CanvasPoint dot);
// Appends the same to text, without a temporary.
void append_dot_token(std::string& text, CanvasPoint dot);

// The dot a token names: exactly "@X,Y" with X and Y signed decimal integers
// of at most ten digits that fit in 32 bits; the trailing space is not part of
// the token. Nothing for anything else.
std::optional<CanvasPoint> parse_dot_token(std::string_view token);

// "!10,20,110,80 ": the obstacle token of one obstacle (its rectangle; the
// line it came from is not sent), with its trailing space.
void append_obstacle_token(std::string& text, const CanvasObstacle& obstacle);
// The most bytes one obstacle token takes, its space included.
constexpr std::size_t kLongestObstacleToken = 4 * 11 + 3 + 2;

// The obstacle a token names: exactly "!L,T,R,B", four signed decimal
// integers as in a dot token, with L < R and T < B; line is 0. Nothing for
// anything else.
std::optional<CanvasObstacle> parse_obstacle_token(std::string_view token);

// Why a server refuses a viewer, as one word of lower-case letters: "full"
// (it has as many viewers as it takes) or "address" (as many as it takes from
// the viewer's address); later servers may name others, which a viewer shows
// as they are.
constexpr std::string_view kRefusedFull = "full";
constexpr std::string_view kRefusedAddress = "address";
// The longest reason word a refusal token carries.
constexpr std::size_t kLongestRefusalReason = 32;

// "?full ": the refusal token, with its trailing space.
std::string format_refusal_token(std::string_view reason);

// The reason a token names: exactly "?WORD", WORD of 1 to
// kLongestRefusalReason lower-case ASCII letters (the trailing space is not
// part of the token). Nothing for anything else.
std::optional<std::string> parse_refusal_token(std::string_view token);

// What the hello reader has made of the bytes so far.
enum class HelloVerdict {
    incomplete,  // a prefix of a good hello, within the length limit: wait for more
    accepted,    // a whole hello ending in its line feed, naming version 2 or later
    refused,     // anything else
};

// Judges the bytes a peer has sent, from its first byte. A hello is
// "tintlimb hello VERSION" with VERSION 2 or more, optionally more
// space-separated words, then one line feed, all within longest bytes; the
// line feed must be the last byte received (nothing may follow the hello).
HelloVerdict judge_hello(std::string_view received, std::size_t longest);

// The version an accepted hello names (judge_hello said accepted).
int hello_version(std::string_view accepted_hello);
