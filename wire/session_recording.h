// A recorded session: what a client applied, one line per joint-state message,
// "<ms> <message>\n", and one per run of dots that dot tokens added,
// "<ms> @X,Y @X,Y ... \n" (at most kMostDotsPerLine tokens, each ended by one
// space), and one per clear of the picture, "<ms> #clear \n", with the
// milliseconds since the client connected. The client writes
// it (--record); the replay program reads it back and plays it to a new client
// with the same timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "arm/canvas_point.h"

// The most dot tokens one line holds.
constexpr std::size_t kMostDotsPerLine = 256;

struct RecordedLine {
    uint64_t ms;  // since the connection was made
    // A message exactly as applied (five fields, each ended by one space), or
    // the dot tokens of a dot line exactly as in the stream ("@470,140 @471,140 ").
    std::string text;
    // or the clear token of a clear line exactly as in the stream ("#clear ").
    std::size_t dots = 0;  // dot tokens in text; 0 for a message
    bool clear = false;    // a clear line

    bool is_dot_line() const { return dots != 0; }
    bool is_message() const { return dots == 0 && !clear; }
};

struct RecordingProblem {
    std::size_t line;  // counted from 1
    std::string reason;
};

struct Recording {
    std::vector<RecordedLine> lines;         // in file order
    std::vector<RecordingProblem> problems;  // one per skipped line

    std::size_t message_count() const;
    std::size_t dot_count() const;  // over every dot line
    std::size_t clear_count() const;
};

// The longest field a recorded message may hold, as the client's reassembly
// keeps them; anything longer was never applied.
constexpr std::size_t kLongestRecordedField = 64;

// One line of the file, with its line end.
std::string format_recording_line(uint64_t ms, std::string_view message);
// One dot line (dots must hold 1 to kMostDotsPerLine dots), with its line end.
std::string format_dot_line(uint64_t ms, const std::vector<CanvasPoint>& dots);

// One clear line, with its line end.
std::string format_clear_line(uint64_t ms);

// Reads every line. A line is skipped, with its number and the reason, when
// it is not a count of milliseconds, one space and either a message of five
// fields (printable, non-space bytes) each followed by exactly one space, or
// 1 to kMostDotsPerLine valid dot tokens each followed by exactly one space,
// or the clear token followed by exactly one space;
// the last line is also skipped when it has no line end, since a writer that
// was stopped mid-line leaves it so.
Recording read_recording(std::istream& in);
