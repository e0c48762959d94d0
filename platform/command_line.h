// The command line every program reads before it starts: --help and --version,
// the few options of its own, and its operands. Nothing here touches the
// program's state; main() decides what to do with what was read.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct ProgramAbout {
    const char* name;   // the program's file name, e.g. "tintlimb-server"
    const char* usage;  // whole lines, printed by --help and after a usage error
};

struct OptionSpec {
    std::string name;  // as typed, e.g. "--record" or "-display"
    bool takes_value;  // "--record FILE" and "--record=FILE"
};

struct CommandLine {
    bool proceed = true;                         // false: the program ends at once with exit_status
    int exit_status = 0;                         // 0 after --help or --version, 2 after a usage error
    std::map<std::string, std::string> options;  // the given ones; "" when valueless
    std::vector<std::string> operands;

    bool has(const std::string& option) const { return options.count(option) != 0; }
};

// Prints "<name>: <reason>" and the usage on err; returns 2, the status a
// usage error ends the program with. For checks the program makes itself
// after reading the command line.
int report_usage_error(const ProgramAbout& about, const std::string& reason, std::ostream& err);

// The version of the whole suite, as the build was configured.
const char* suite_version();

// Reads argv[1 ..]. --help (or -h) prints the usage on out; --version prints
// "<name> <version>"; both give proceed = false, status 0. An option that is
// neither of those nor one of own_options, a missing value, or more than
// max_operands operands prints one line saying what was wrong and the usage on
// err, and gives proceed = false, status 2. "--" ends the options.
CommandLine read_command_line(int argc, const char* const* argv, const ProgramAbout& about,
                              const std::vector<OptionSpec>& own_options, std::size_t max_operands, std::ostream& out,
                              std::ostream& err);

// A whole decimal number from low to high, as an option's value (--port,
// --max-viewers); nothing for anything else ("", "+1", "0x10", "1e3", " 1").
std::optional<long> parse_whole_number(const std::string& text, long low, long high);

// A window's place on the screen written "X,Y", each a whole number from 0 to
// 32767; nothing for anything else, a null text included.
std::optional<std::pair<int, int>> parse_window_position(const char* text);

// The value of a numeric option (--port, --max-viewers ...) from low to high,
// or fallback when the option is not given. Anything else is a usage error:
// prints "<name>: OPTION needs a number from LOW to HIGH, not 'VALUE'" and the
// usage on err, and gives nothing (the program ends with status 2).
std::optional<long> read_number_option(const CommandLine& command_line, const std::string& option, long low, long high,
                                       long fallback, const ProgramAbout& about, std::ostream& err);
