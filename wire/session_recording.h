// A recorded session: the joint-state messages a client applied, one line
// each, "<ms> <message>\n", with the milliseconds since the client connected.
// The client writes it (--record); the replay program reads it back and plays
// it to a new client with the same timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

struct RecordedMessage {
    uint64_t ms;       // since the connection was made
    std::string text;  // the message exactly as applied: five fields, each ended by one space
};

struct RecordingProblem {
    std::size_t line;  // counted from 1
    std::string reason;
};

struct Recording {
    std::vector<RecordedMessage> messages;   // in file order
    std::vector<RecordingProblem> problems;  // one per skipped line
};

// The longest field a recorded message may hold, as the client's reassembly
// keeps them; anything longer was never applied.
constexpr std::size_t kLongestRecordedField = 64;

// One line of the file, with its line end.
std::string format_recording_line(uint64_t ms, std::string_view message);

// Reads every line. A line is skipped, with its number and the reason, when
// it is not a count of milliseconds, one space and a message of five fields
// (printable, non-space bytes) each followed by exactly one space; the last
// line is also skipped when it has no line end, since a writer that was
// stopped mid-line leaves it so.
Recording read_recording(std::istream& in);
