#include "wire/session_recording.h"

#include <limits>

namespace {

constexpr int kFieldsPerMessage = 5;

bool is_field_byte(char c) { return c > ' ' && c < 0x7f; }

// Why the line is not a recorded message, or "" when it is one.
std::string check_line(std::string_view line, RecordedMessage& out) {
    std::size_t pos = 0;
    uint64_t ms = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(line[pos] - '0');
        if (ms > (std::numeric_limits<uint64_t>::max() - digit) / 10) return "time out of range";
        ms = ms * 10 + digit;
        ++pos;
    }
    if (pos == 0) return "no time in milliseconds";
    if (pos == line.size() || line[pos] != ' ') return "no space after the time";
    ++pos;

    const std::size_t message_start = pos;
    for (int field = 0; field < kFieldsPerMessage; ++field) {
        const std::size_t field_start = pos;
        while (pos < line.size() && is_field_byte(line[pos])) ++pos;
        if (pos == field_start) return "a message needs five fields, each ended by one space";
        if (pos - field_start > kLongestRecordedField) return "a field is too long";
        if (pos == line.size() || line[pos] != ' ') return "a message needs five fields, each ended by one space";
        ++pos;
    }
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

Recording read_recording(std::istream& in) {
    Recording recording;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (in.eof()) {
            recording.problems.push_back({number, "the last line has no line end (cut short)"});
            break;
        }
        RecordedMessage message;
        const std::string reason = check_line(line, message);
        if (reason.empty())
            recording.messages.push_back(std::move(message));
        else
            recording.problems.push_back({number, reason});
    }
    return recording;
}
