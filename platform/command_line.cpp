/*
 * Reads argv from left to right into a CommandLine, and reports any early end as a value with
 * proceed false, so the caller is the one that exits. Every refusal in read_command_line goes
 * through usage_error, which prints by way of report_usage_error and carries its 2 into
 * exit_status. Numbers are checked in a second stage: read_command_line keeps an option's value as
 * text, then read_number_option looks it up and has parse_whole_number convert it.
 */
#include "platform/command_line.h"

#include <algorithm>

#ifndef TINTLIMB_VERSION
#error "TINTLIMB_VERSION is set by the build"
#endif

const char* suite_version() { return TINTLIMB_VERSION; }

namespace {

// Starts from a fresh CommandLine, so options and operands read before the stop are not in the
// result.
CommandLine stop(int status) {
    CommandLine line;
    line.proceed = false;
    line.exit_status = status;
    return line;
}

CommandLine usage_error(const ProgramAbout& about, const std::string& reason, std::ostream& err) {
    return stop(report_usage_error(about, reason, err));
}

}  // namespace

int report_usage_error(const ProgramAbout& about, const std::string& reason, std::ostream& err) {
    err << about.name << ": " << reason << "\n" << about.usage;
    err.flush();
    return 2;
}

CommandLine read_command_line(int argc, const char* const* argv, const ProgramAbout& about,
                              const std::vector<OptionSpec>& own_options, std::size_t max_operands, std::ostream& out,
                              std::ostream& err) {
    CommandLine line;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "-" and an empty word are shorter than two characters and so count as operands,
        // as does "-x" once "--" has been seen.
        if (options_ended || word.size() < 2 || word[0] != '-') {
            if (line.operands.size() == max_operands)
                return usage_error(about, "unexpected argument '" + word + "'", err);
            line.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            options_ended = true;
            continue;
        }
        // Takes effect where it stands: "--help --bad" prints the usage with status 0, while
        // "--bad --help" has already failed at "--bad".
        if (word == "--help" || word == "-h") {
            out << about.usage;
            out.flush();
            return stop(0);
        }
        if (word == "--version") {
            out << about.name << " " << suite_version() << "\n";
            out.flush();
            return stop(0);
        }

        const std::size_t equals = word.find('=');
        // Without '=', equals is npos and the whole word becomes the name; "--port=80" gives
        // "--port".
        const std::string name = word.substr(0, equals);
        const auto known = std::find_if(
            own_options.begin(), own_options.end(), [&name](const OptionSpec& s) { return s.name == name; });
        if (known == own_options.end()) return usage_error(about, "unknown option '" + name + "'", err);
        if (!known->takes_value) {
            if (equals != std::string::npos) return usage_error(about, "option '" + name + "' takes no value", err);
            line.options[name] = "";
        } else if (equals != std::string::npos) {
            // The first '=' alone splits the word, so "--record=a=b" stores "a=b" and "--record="
            // stores an empty value without an error.
            line.options[name] = word.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next word is taken whatever it looks like, even "--" or "--help", and the
            // increment keeps the loop from reading it again. An option given twice keeps its
            // later value.
            line.options[name] = argv[++i];
        } else {
            return usage_error(about, "option '" + name + "' needs a value", err);
        }
    }
    return line;
}

std::optional<long> parse_whole_number(const std::string& text, long low, long high) {
    // Eighteen digits stay below the largest 64-bit long, so the sum below cannot overflow there.
    // Leading zeros count towards the length.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> parse_window_position(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::string whole = text;
    const std::size_t comma = whole.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::optional<long> x = parse_whole_number(whole.substr(0, comma), 0, 32767);
    // A second comma stays in this part and fails as a non-digit: "10,20,30" leaves "20,30" for y.
    const std::optional<long> y = parse_whole_number(whole.substr(comma + 1), 0, 32767);
    if (!x || !y) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*x), static_cast<int>(*y));
}

std::optional<long> read_number_option(const CommandLine& command_line, const std::string& option, long low, long high,
                                       long fallback, const ProgramAbout& about, std::ostream& err) {
    // The fallback is returned without being checked against low and high.
    if (!command_line.has(option)) return fallback;
    const std::string& given = command_line.options.at(option);
    const std::optional<long> value = parse_whole_number(given, low, high);
    if (!value)
        report_usage_error(about,
                           option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                               ", not '" + given + "'",
                           err);
    return value;
}
