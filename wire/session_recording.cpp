/*
 * Turns timed messages, dot runs and clears into lines of text, and reads such lines back from a
 * stream. The format functions each build one whole line and check nothing about their input.
 * Reading goes from read_recording to check_line, which takes the time off the front and lets the
 * next byte decide between clear, dots and message. The checkers return a reason as text, and an
 * empty reason means success. A bad line costs only itself: it becomes a problem entry and reading
 * goes on with the next one.
 */
#include "wire/session_recording.h"

#include <limits>

#include "wire/viewer_stream.h"

namespace {

constexpr int kFieldsPerMessage = 5;

// Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
// unsigned they fail the second.
bool is_field_byte(char c) { return c > ' ' && c < 0x7f; }

// Why the rest of the line is not a run of dot tokens, or "" when it is one.
std::string check_dots(std::string_view tokens, std::size_t& count) {
    count = 0;
    std::size_t pos = 0;
    while (pos < tokens.size()) {
        const std::size_t space = tokens.find(' ', pos);
        // The first test catches a last token without its space ("@1,2"), the second an empty
        // token from two spaces in a row.
        if (space == std::string_view::npos || space == pos) return "dot tokens need each to be ended by one space";
        const std::string_view token = tokens.substr(pos, space - pos);
        if (!parse_dot_token(token)) {
            constexpr std::size_t kShown = 32;
            return "a bad dot token '" + std::string(token.substr(0, kShown)) + (token.size() > kShown ? "...'" : "'");
        }
        // Counting comes before the comparison, so the 256th token passes and the 257th is
        // refused.
        if (++count > kMostDotsPerLine) return "more than 256 dot tokens on the line";
        pos = space + 1;
    }
    return "";
}

// Why the line is not a recorded message or dot line, or "" when it is one.
std::string check_line(std::string_view line, RecordedLine& out) {
    std::size_t pos = 0;
    uint64_t ms = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(line[pos] - '0');
        // Tests before multiplying, so the sum cannot wrap. With ms at 1844674407370955161, a
        // digit 5 still fits exactly, while a 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (ms > (std::numeric_limits<uint64_t>::max() - digit) / 10) return "time out of range";
        ms = ms * 10 + digit;
        ++pos;
    }
    if (pos == 0) return "no time in milliseconds";
    if (pos == line.size() || line[pos] != ' ') return "no space after the time";
    ++pos;

    const std::size_t message_start = pos;
    // '#' and '@' are field bytes too, so both must be tested before the message loop. A run that
    // starts with '@' holds at least one token, which makes dots nonzero and so marks a dot line.
    if (pos < line.size() && line[pos] == '#') {
        if (line.substr(pos) != kClearToken) return "a line that begins with # must be '#clear ' alone";
        out.ms = ms;
        out.text = std::string(kClearToken);
        out.clear = true;
        return "";
    }
    if (pos < line.size() && line[pos] == '@') {
        std::size_t dots = 0;
        const std::string reason = check_dots(line.substr(pos), dots);
        if (!reason.empty()) return reason;
        out.ms = ms;
        out.text = std::string(line.substr(pos));
        out.dots = dots;
        return "";
    }
    // Only the shape of the fields is checked, not that they are numbers: "a b c d e " passes.
    for (int field = 0; field < kFieldsPerMessage; ++field) {
        const std::size_t field_start = pos;
        while (pos < line.size() && is_field_byte(line[pos])) ++pos;
        if (pos == field_start) return "a message needs five fields, each ended by one space";
        if (pos - field_start > kLongestRecordedField) return "a field is too long";
        if (pos == line.size() || line[pos] != ' ') return "a message needs five fields, each ended by one space";
        ++pos;
    }
    // A carriage return before the line feed also ends up here, as a byte left over after the
    // fifth space.
    if (pos != line.size()) return "more than one message on the line";
    out.ms = ms;
    out.text = std::string(line.substr(message_start));
    return "";
}

}  // namespace

std::string format_recording_line(uint64_t ms, std::string_view message) {
    std::string line = std::to_string(ms);
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

// An empty dots would give just the time and a space, which check_line rejects as a message
// without fields.
std::string format_dot_line(uint64_t ms, const std::vector<CanvasPoint>& dots) {
    std::string line = std::to_string(ms);
    line += ' ';
    for (CanvasPoint dot : dots) append_dot_token(line, dot);
    line += '\n';
    return line;
}

std::size_t Recording::message_count() const {
    std::size_t count = 0;
    for (const RecordedLine& line : lines) count += line.is_message() ? 1 : 0;
    return count;
}

std::size_t Recording::clear_count() const {
    std::size_t count = 0;
    for (const RecordedLine& line : lines) count += line.clear ? 1 : 0;
    return count;
}

std::string format_clear_line(uint64_t ms) {
    std::string line = std::to_string(ms);
    line += ' ';
    line += kClearToken;
    line += '\n';
    return line;
}

std::size_t Recording::dot_count() const {
    std::size_t count = 0;
    for (const RecordedLine& line : lines) count += line.dots;
    return count;
}

Recording read_recording(std::istream& in) {
    Recording recording;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline sets eof only when the input ends before a line feed is found. The line is
        // dropped without being checked, since a cut one can look whole: a dot line stopped after
        // its first token still parses.
        if (in.eof()) {
            recording.problems.push_back({number, "the last line has no line end (cut short)"});
            break;
        }
        // Made anew for each line, so dots and clear start at their defaults. Its ms is unset
        // until check_line succeeds, and it is stored only then.
        RecordedLine recorded;
        const std::string reason = check_line(line, recorded);
        if (reason.empty())
            recording.lines.push_back(std::move(recorded));
        else
            recording.problems.push_back({number, reason});
    }
    return recording;
}
