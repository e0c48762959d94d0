/*
 * Writes and reads the small text tokens of a viewer's stream, and judges the hello line that
 * opens the connection. Writers end each token with a space, while parsers take the token without
 * it and return nothing on the slightest departure from the form. Dots and obstacles share one
 * pair of helpers for their integers, so both follow the same number rules. No state is kept
 * between calls: judge_hello looks at everything received so far each time, and hello_version is
 * meant for bytes it has accepted.
 */
#include "wire/viewer_stream.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

void append_exact(std::string& text, double value) {
    // The shortest exact form of a double takes at most 24 characters, as in
    // -2.2250738585072014e-308, so the conversion cannot run out of room.
    char buffer[32];
    // Without a format, to_chars writes the shortest text that reads back to
    // the same double, in the "C" locale.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, written.ptr);
}

void append_int(std::string& text, int32_t value) {
    // The longest value, -2147483648, takes 11 characters.
    char buffer[16];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, written.ptr);
}

// A signed decimal integer of 1 to 10 digits that fits in 32 bits, the whole of text.
std::optional<int32_t> parse_coordinate(std::string_view text) {
    // A leading minus is not counted as a digit, so "-" alone has none and is refused. Leading
    // zeros do count: "00000000001" is too long.
    const std::size_t digits = text.size() - (!text.empty() && text.front() == '-' ? 1 : 0);
    if (digits < 1 || digits > 10) return std::nullopt;
    // Ten digits can reach 9999999999, which overflows 32 bits but not 64, so the range can be
    // tested after the conversion.
    int64_t value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first byte it cannot use, so "12a" is caught only by
    // comparing the end pointer. It takes neither a plus sign nor leading spaces.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

// The version word of a hello line (after the greeting): 1 to 9 digits.
std::optional<int> version_of(std::string_view rest) {
    const std::string_view word = rest.substr(0, rest.find(' '));
    // Nine digits reach at most 999999999, which fits in an int. The word is empty when a second
    // space follows the greeting.
    if (word.empty() || word.size() > 9) return std::nullopt;
    int version = 0;
    const std::from_chars_result read = std::from_chars(word.data(), word.data() + word.size(), version);
    if (read.ec != std::errc() || read.ptr != word.data() + word.size()) return std::nullopt;
    return version;
}

// The trailing space belongs to the greeting, so "tintlimb hello4" already fails the prefix
// comparison.
constexpr std::string_view kGreeting = "tintlimb hello ";

}  // namespace

std::string format_exact_joint_state(const Arm& arm, bool painting) {
    std::string text;
    for (const Link& link : arm.links) {
        append_exact(text, link.params.angle);
        text += ' ';
    }
    text += painting ? "1 " : "0 ";
    return text;
}

void append_dot_token(std::string& text, CanvasPoint dot) {
    text += '@';
    append_int(text, dot.x);
    text += ',';
    append_int(text, dot.y);
    text += ' ';
}

std::string format_dot_token(CanvasPoint dot) {
    std::string text;
    append_dot_token(text, dot);
    return text;
}

std::optional<CanvasPoint> parse_dot_token(std::string_view token) {
    if (token.empty() || token.front() != '@') return std::nullopt;
    token.remove_prefix(1);
    // Splits at the first comma. In "@1,2,3" the rest, "2,3", then fails as a coordinate.
    const std::size_t comma = token.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<int32_t> x = parse_coordinate(token.substr(0, comma));
    const std::optional<int32_t> y = parse_coordinate(token.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return CanvasPoint{*x, *y};
}

void append_obstacle_token(std::string& text, const CanvasObstacle& obstacle) {
    text += '!';
    append_int(text, obstacle.left);
    text += ',';
    append_int(text, obstacle.top);
    text += ',';
    append_int(text, obstacle.right);
    text += ',';
    append_int(text, obstacle.bottom);
    text += ' ';
}

std::optional<CanvasObstacle> parse_obstacle_token(std::string_view token) {
    if (token.empty() || token.front() != '!') return std::nullopt;
    token.remove_prefix(1);
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        // The first three numbers end at a comma and the fourth takes all that is left, so a fifth
        // number, as in "80,5", makes the fourth unreadable.
        const std::size_t comma = i < 3 ? token.find(',') : token.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const std::optional<int32_t> value = parse_coordinate(token.substr(0, comma));
        if (!value) return std::nullopt;
        values[i] = *value;
        // Skips the comma after the first three numbers. The last has none, and removing one byte
        // more would go past the end of the view.
        token.remove_prefix(i < 3 ? comma + 1 : comma);
    }
    CanvasObstacle obstacle;
    obstacle.left = values[0];
    obstacle.top = values[1];
    obstacle.right = values[2];
    obstacle.bottom = values[3];
    // Strict on both axes, so a rectangle without width such as "!10,20,10,80" is refused.
    if (obstacle.left >= obstacle.right || obstacle.top >= obstacle.bottom) return std::nullopt;
    return obstacle;
}

// The reason is not checked here; parse_refusal_token reads it back only if it is 1 to 32
// lower-case letters.
std::string format_refusal_token(std::string_view reason) {
    std::string text = "?";
    text += reason;
    text += ' ';
    return text;
}

std::optional<std::string> parse_refusal_token(std::string_view token) {
    // The extra 1 is the question mark. The size test comes first, so front is never called on an
    // empty token.
    if (token.size() < 2 || token.size() > kLongestRefusalReason + 1 || token.front() != '?') return std::nullopt;
    const std::string_view reason = token.substr(1);
    for (const char c : reason)
        if (c < 'a' || c > 'z') return std::nullopt;
    return std::string(reason);
}

HelloVerdict judge_hello(std::string_view received, std::size_t longest) {
    const std::size_t line_end = received.find('\n');
    const std::string_view line = received.substr(0, line_end);
    // Up to the greeting's end, every byte must match it.
    const std::size_t compared = std::min(line.size(), kGreeting.size());
    // Comparing only as many bytes as have arrived lets "tint" wait for more, while "tinx" is
    // refused at once.
    if (line.substr(0, compared) != kGreeting.substr(0, compared)) return HelloVerdict::refused;
    for (char c : line)
        if (c < 0x20 || c > 0x7e) return HelloVerdict::refused;  // text only, no CR or NUL
    // Without a line feed at least one more byte must come. If longest is 64, then 63 bytes may
    // still wait but 64 are refused.
    if (line_end == std::string_view::npos)
        return received.size() < longest ? HelloVerdict::incomplete : HelloVerdict::refused;
    if (line_end + 1 != received.size() || line_end + 1 > longest) return HelloVerdict::refused;
    // A cut line such as "tint" with its line feed has passed the prefix comparison. It must stop
    // here, because substr below throws when its start lies beyond the end.
    if (line.size() <= kGreeting.size()) return HelloVerdict::refused;

    // The version: the first word after the greeting, 2 or more.
    const std::optional<int> version = version_of(line.substr(kGreeting.size()));
    // There is no upper bound, so a hello naming a version later than this side's own is accepted
    // as well.
    return version && *version >= kOldestStreamVersion ? HelloVerdict::accepted : HelloVerdict::refused;
}

int hello_version(std::string_view accepted_hello) {
    if (accepted_hello.size() <= kGreeting.size()) return kOldestStreamVersion;
    std::string_view rest = accepted_hello.substr(kGreeting.size());
    // The line feed has to go first: version_of needs the whole word to be a number, so "4" with
    // its line feed would fail and be taken for version 2.
    rest = rest.substr(0, rest.find('\n'));
    return version_of(rest).value_or(kOldestStreamVersion);
}
