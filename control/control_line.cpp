/*
 * Reads one line of text into a command or a finished error answer, and formats the numbers and
 * quoted text that answers contain. parse_control_line drops blank lines and comments, takes a
 * token line whole, and otherwise splits the line into words and looks the first one up in kVerbs;
 * read_words then checks the word count and the ranges for that verb. A reader returns at the
 * first fault it meets, so a refused line carries one answer and no half-filled command. The code
 * keeps no state between lines, and the words are views into the caller's line, used only during
 * the call.
 */
#include "control/control_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Blanks at the end of the line leave start at its end, and they must not add an empty
        // word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

ParsedLine refused(std::string answer) {
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::refused;
    parsed.answer = std::move(answer);
    return parsed;
}

ParsedLine usage(const char* form) { return refused(std::string("error usage: ") + form); }

ParsedLine bad_number(std::string_view word) { return refused("error number: " + quoted_for_answer(word)); }

ParsedLine out_of_range(const std::string& detail) { return refused("error range: " + detail); }

// Reads the words as numbers, each within ±limit; refused holds the first
// fault.
struct Numbers {
    std::vector<double> values;
    std::optional<ParsedLine> fault;
};

// Reads from words[first] to the last word and stops at the first fault. Callers check fault
// before they index values: only without a fault is there one value for each word read, which is
// why they check the word count beforehand.
Numbers read_numbers(const std::vector<std::string_view>& words, std::size_t first, double limit, const char* what) {
    Numbers numbers;
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::optional<double> value = parse_control_number(words[i]);
        if (!value) {
            numbers.fault = bad_number(words[i]);
            return numbers;
        }
        // The limit itself is allowed: with 36000, an angle of -36000 passes and 36000.5 is
        // refused as "angle 36000.5 outside -36000 to 36000". The cast to long keeps decimals out
        // of the printed bound.
        if (std::fabs(*value) > limit) {
            const std::string bound = std::to_string(static_cast<long>(limit));
            numbers.fault = out_of_range(std::string(what) + " " + exact_number_text(*value) + " outside -" + bound +
                                         " to " + bound);
            return numbers;
        }
        numbers.values.push_back(*value);
    }
    return numbers;
}

// "X,Y" with both parts numbers within the coordinate range.
std::optional<ParsedLine> read_point(std::string_view word, std::vector<WindowPoint>& points) {
    const std::size_t comma = word.find(',');
    // Exactly one comma is needed, so "1,2,3" gets the usage line. "5," passes here, and its empty
    // second part is then refused as a number.
    if (comma == std::string_view::npos || word.find(',', comma + 1) != std::string_view::npos)
        return usage("path X,Y X,Y ...");
    const std::vector<std::string_view> parts{word.substr(0, comma), word.substr(comma + 1)};
    Numbers numbers = read_numbers(parts, 0, kLargestCoordinate, "coordinate");
    if (numbers.fault) return numbers.fault;
    points.push_back({numbers.values[0], numbers.values[1]});
    return std::nullopt;
}

ParsedLine command(ControlCommand command) {
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::command;
    parsed.command = std::move(command);
    return parsed;
}

// Shared by tipspeed and jointspeed, which have the same range; form is only the usage text. Both
// ends of the range are allowed.
ParsedLine read_speed(ControlVerb verb, const std::vector<std::string_view>& words, const char* form) {
    if (words.size() != 2) return usage(form);
    const std::optional<double> speed = parse_control_number(words[1]);
    if (!speed) return bad_number(words[1]);
    if (!(*speed >= kSlowestSpeed && *speed <= kFastestSpeed))
        return out_of_range("speed " + exact_number_text(*speed) + " outside 1 to 100000");
    ControlCommand parsed;
    parsed.verb = verb;
    parsed.values = {*speed};
    return command(parsed);
}

ParsedLine read_joint_turn(const std::vector<std::string_view>& words) {
    if (words.size() != 3) return usage("turn J D");
    const std::optional<double> joint = parse_control_number(words[1]);
    if (!joint) return bad_number(words[1]);
    // The joint is compared as a double before the cast to int, so "2.0" and "2e0" are joint 2,
    // while 1.5 is refused instead of being cut down to 1.
    if (!(*joint == 1 || *joint == 2 || *joint == 3))
        return out_of_range("joint " + exact_number_text(*joint) + " is not 1, 2 or 3");
    Numbers degrees = read_numbers(words, 2, kLargestAngle, "angle");
    if (degrees.fault) return *degrees.fault;
    ControlCommand parsed;
    parsed.verb = ControlVerb::turn;
    parsed.joint = static_cast<int>(*joint);
    parsed.values = degrees.values;
    return command(parsed);
}

ParsedLine read_path(ControlVerb verb, const std::vector<std::string_view>& words) {
    ControlCommand parsed;
    parsed.verb = verb;
    if (verb == ControlVerb::moveto || verb == ControlVerb::go_to) {
        if (words.size() != 3) return usage(verb == ControlVerb::moveto ? "moveto X Y" : "goto X Y");
        Numbers numbers = read_numbers(words, 1, kLargestCoordinate, "coordinate");
        if (numbers.fault) return *numbers.fault;
        parsed.points.push_back({numbers.values[0], numbers.values[1]});
        return command(parsed);
    }
    if (words.size() < 2) return usage("path X,Y X,Y ...");
    // Checked before the reserve and before a point is read, so a path with too many points is
    // refused without any of them being parsed.
    if (words.size() - 1 > kMostPathPoints) return out_of_range("a path has at most 10000 points");
    parsed.points.reserve(words.size() - 1);
    // Points are appended to parsed as they are read; a bad one discards parsed with those already
    // in it, so a path is accepted whole or not at all.
    for (std::size_t i = 1; i < words.size(); ++i)
        if (std::optional<ParsedLine> fault = read_point(words[i], parsed.points)) return *fault;
    return command(parsed);
}

struct VerbForm {
    const char* name;
    ControlVerb verb;
};

// The order here is also the order of the names in help_answer. "token" is left out because
// parse_control_line handles it before the lookup, so help does not list it. For verbs without
// arguments, the name doubles as the usage text.
const VerbForm kVerbs[] = {
    {"state", ControlVerb::state},
    {"turn", ControlVerb::turn},
    {"joints", ControlVerb::joints},
    {"moveto", ControlVerb::moveto},
    {"path", ControlVerb::path},
    {"goto", ControlVerb::go_to},
    {"paint", ControlVerb::paint},
    {"clear", ControlVerb::clear},
    {"tipspeed", ControlVerb::tipspeed},
    {"jointspeed", ControlVerb::jointspeed},
    {"home", ControlVerb::home},
    {"wait", ControlVerb::wait},
    {"help", ControlVerb::help},
    {"stop", ControlVerb::stop},
    {"watch", ControlVerb::watch},
    {"unwatch", ControlVerb::unwatch},
    {"?", ControlVerb::now},
};

ParsedLine read_words(ControlVerb verb, const std::vector<std::string_view>& words) {
    ControlCommand parsed;
    parsed.verb = verb;
    switch (verb) {
    case ControlVerb::state:
    case ControlVerb::home:
    case ControlVerb::clear:
    case ControlVerb::help:
    case ControlVerb::stop:
    case ControlVerb::watch:
    case ControlVerb::unwatch:
    case ControlVerb::now:
        if (words.size() != 1) {
            // Each verb that shares this branch has an entry in kVerbs, so the loop finds one and
            // a line with extra words does not go on to the return below.
            for (const VerbForm& form : kVerbs)
                if (form.verb == verb) return usage(form.name);
        }
        return command(parsed);
    case ControlVerb::turn:
        return read_joint_turn(words);
    case ControlVerb::joints: {
        if (words.size() != 4) return usage("joints J1 J2 J3");
        Numbers angles = read_numbers(words, 1, kLargestAngle, "angle");
        if (angles.fault) return *angles.fault;
        parsed.values = angles.values;
        return command(parsed);
    }
    case ControlVerb::moveto:
    case ControlVerb::path:
    case ControlVerb::go_to:
        return read_path(verb, words);
    case ControlVerb::paint:
        // The words are matched exactly: "paint ON" gets the usage line.
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return usage("paint on|off");
        parsed.paint = words[1] == "on";
        return command(parsed);
    case ControlVerb::tipspeed:
        return read_speed(verb, words, "tipspeed V");
    case ControlVerb::jointspeed:
        return read_speed(verb, words, "jointspeed V");
    case ControlVerb::wait: {
        if (words.size() != 2) return usage("wait MS");
        const std::optional<double> ms = parse_control_number(words[1]);
        if (!ms) return bad_number(words[1]);
        if (!(*ms >= 0 && *ms <= kLongestWaitMs))
            return out_of_range("wait " + exact_number_text(*ms) + " outside 0 to 600000 ms");
        parsed.values = {*ms};
        return command(parsed);
    }
    // The lookup in kVerbs does not yield this verb; the case is there so that the switch names
    // every verb.
    case ControlVerb::token:
        break;
    }
    return usage("token SECRET");
}

}  // namespace

ParsedLine parse_control_line(std::string_view line) {
    // Done before the token is read, or the carriage return would become part of the secret. Only
    // one is removed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    // Past this check the line has a non-blank character, so words[0] below exists. A "#" counts
    // only as the first such character: "home # x" is three words and gets the usage line of home.
    if (first == line.size() || line[first] == '#') return ParsedLine{};

    // The secret is the rest of the line as it stands, spaces and all.
    constexpr std::string_view kToken = "token ";
    // Exactly one space ends the word: "token  ab" gives the secret " ab", with its leading space.
    // "token" alone, or followed by a tab, does not match and gets the usage answer further down.
    if (line.substr(first, kToken.size()) == kToken) {
        ControlCommand parsed;
        parsed.verb = ControlVerb::token;
        parsed.secret = std::string(line.substr(first + kToken.size()));
        return command(parsed);
    }

    const std::vector<std::string_view> words = split_words(line);
    for (const VerbForm& form : kVerbs)
        if (words[0] == form.name) return read_words(form.verb, words);
    if (words[0] == "token") return usage("token SECRET");
    return refused("error unknown: " + quoted_for_answer(words[0]));
}

// A verb not listed here counts as one that needs the arm, so a new verb is held back until it is
// added. stop is among those.
bool only_reads(ControlVerb verb) {
    switch (verb) {
    case ControlVerb::state:
    case ControlVerb::help:
    case ControlVerb::token:
    case ControlVerb::watch:
    case ControlVerb::unwatch:
    case ControlVerb::now:
        return true;
    default:
        return false;
    }
}

std::optional<double> parse_control_number(std::string_view word) {
    std::string_view digits = word;
    // from_chars accepts a leading minus but not a plus, so one plus is taken off first.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // Only digits, one point, an exponent and signs: from_chars alone would
    // also take "inf", "nan" and hexadecimal digits.
    bool seen_digit = false;
    // This loop only limits which characters may appear; their order is left to from_chars. "1-2"
    // gets through here, but from_chars stops at the minus, and the check that the whole word was
    // read refuses it.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c >= '0' && c <= '9') {
            seen_digit = true;
        } else if (c == 'e' || c == 'E') {
            if (!seen_digit) return std::nullopt;
        } else if (c != '.' && c != '-' && c != '+') {
            return std::nullopt;
        }
    }
    if (digits.front() == '+') return std::nullopt;  // "++1"
    double value = 0;
    const std::from_chars_result read =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    // Out of a double's range either way (1e400, 1e-400) is no number either.
    if (read.ptr != digits.data() + digits.size() || read.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string exact_number_text(double value) {
    // The shortest form of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
    // so 32 are enough. to_chars writes no terminating zero; the string ends at written.ptr.
    char buffer[32];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

std::string quoted_for_answer(std::string_view text) {
    constexpr std::size_t kLongest = 40;
    std::string quoted = "\"";
    // The limit counts bytes of text, not of output: an escaped byte takes four characters, so 40
    // of them give 160 between the quotes.
    for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
        // Where char is signed, a byte such as 0xE9 would reach snprintf as a negative int and
        // print more than two digits; as unsigned char it gives \xE9.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            quoted += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            quoted += escaped;
        }
    }
    if (text.size() > kLongest) quoted += "...";
    quoted += '"';
    return quoted;
}

std::string too_long_answer() {
    return "error toolong: a line holds at most " + std::to_string(kLongestControlLine) + " bytes";
}

std::string help_answer() {
    std::string answer = "ok";
    for (const VerbForm& form : kVerbs) answer += std::string(" ") + form.name;
    return answer;
}
