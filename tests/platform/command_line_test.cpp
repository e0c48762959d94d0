/*
 * Checks how a program's words are sorted into options and operands, and how the values of window
 * positions and number options are read. Most parsing tests go through one helper that supplies
 * the program name, a fixed option table and two string streams, then hands back the parsed line
 * with whatever was printed. A line either lets the program proceed or stops it with an exit
 * status: 0 after an answer on standard output, 2 after an error on standard error. The value
 * readers are called directly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

const ProgramAbout kAbout{"prog", "Usage: prog [OPTION] [HOST]\n"};
// The flag says whether the option takes a value. "-display" is a whole name behind a single dash,
// not a cluster of one-letter options.
const std::vector<OptionSpec> kOptions{{"--record", true}, {"--force", false}, {"-display", true}};

struct Outcome {
    CommandLine line;
    std::string out;
    std::string err;
};

// Puts the program name in front, as in argv, so the cases list only what a user would type. The
// array has no null pointer at its end, so the parser must stop at the count it is given. The
// streams are copied out after the call, once they hold its messages.
Outcome read(std::vector<const char*> words, std::size_t max_operands = 1) {
    words.insert(words.begin(), "prog");
    std::ostringstream out, err;
    Outcome outcome{
        read_command_line(static_cast<int>(words.size()), words.data(), kAbout, kOptions, max_operands, out, err),
        "",
        ""};
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndStop) {
    for (const char* help : {"--help", "-h"}) {
        // The unknown option after the help word goes unreported: help ends the reading there, and
        // the operand before it does no harm.
        const Outcome o = read({"host", help, "--bogus"});
        EXPECT_FALSE(o.line.proceed) << help;
        EXPECT_EQ(o.line.exit_status, 0) << help;
        EXPECT_EQ(o.out, kAbout.usage) << help;
        EXPECT_EQ(o.err, "") << help;
    }
    const Outcome o = read({"--version"});
    EXPECT_FALSE(o.line.proceed);
    EXPECT_EQ(o.line.exit_status, 0);
    EXPECT_EQ(o.out, std::string("prog ") + suite_version() + "\n");
    // The version is spelled out here, so a new version number needs this line changed as well.
    EXPECT_EQ(std::string(suite_version()), "3.0.0");
}

// An option's name ends at '=', so "--bogus=3" is reported without its value. After "--" dashes
// lose their meaning: "one" takes the single operand allowed, and "--two" is then one argument too
// many rather than an unknown option.
TEST(CommandLine, UsageErrorsNameTheFaultThenShowTheUsageOnStandardError) {
    const struct {
        std::vector<const char*> words;
        const char* first_line;
    } cases[] = {
        {{"--bogus"}, "prog: unknown option '--bogus'"},
        {{"-x"}, "prog: unknown option '-x'"},
        {{"--bogus=3"}, "prog: unknown option '--bogus'"},
        {{"--record"}, "prog: option '--record' needs a value"},
        {{"--force=yes"}, "prog: option '--force' takes no value"},
        {{"one", "two"}, "prog: unexpected argument 'two'"},
        {{"--", "one", "--two"}, "prog: unexpected argument '--two'"},
    };
    for (const auto& c : cases) {
        const Outcome o = read(c.words);
        EXPECT_FALSE(o.line.proceed) << c.first_line;
        EXPECT_EQ(o.line.exit_status, 2) << c.first_line;
        EXPECT_EQ(o.out, "") << c.first_line;
        EXPECT_EQ(o.err, std::string(c.first_line) + "\n" + kAbout.usage);
    }
}

TEST(CommandLine, OperandsAndOwnOptionsAreHandedBack) {
    const Outcome none = read({});
    EXPECT_TRUE(none.line.proceed);
    EXPECT_TRUE(none.line.operands.empty());
    EXPECT_TRUE(none.line.options.empty());

    // A value may be the next word, and options are still recognised after an operand.
    const Outcome spaced = read({"--record", "run.txt", "10.0.0.2", "--force"});
    ASSERT_TRUE(spaced.line.proceed);
    EXPECT_EQ(spaced.line.options.at("--record"), "run.txt");
    EXPECT_TRUE(spaced.line.has("--force"));
    EXPECT_EQ(spaced.line.operands, std::vector<std::string>{"10.0.0.2"});

    // The value may hold '=' and start with a dash; "-" alone is an operand.
    const Outcome joined = read({"--record=a=b", "-display", "-x", "-"});
    ASSERT_TRUE(joined.line.proceed);
    EXPECT_EQ(joined.line.options.at("--record"), "a=b");
    EXPECT_EQ(joined.line.options.at("-display"), "-x");
    EXPECT_EQ(joined.line.operands, std::vector<std::string>{"-"});

    const Outcome ended = read({"--", "--help"});
    ASSERT_TRUE(ended.line.proceed);
    EXPECT_EQ(ended.line.operands, std::vector<std::string>{"--help"});
    EXPECT_EQ(ended.out + ended.err, "");
}

// Each number runs from 0 to 32767 inclusive, and the whole text must match: a sign, a leading
// space, a missing half or a third number gives no position. A null text is accepted as input and
// also gives none.
TEST(CommandLine, WindowPositionsAreTwoWholeNumbers) {
    const struct {
        const char* text;
        std::optional<std::pair<int, int>> read;
    } cases[] = {
        {"980,10", std::pair{980, 10}},
        {"0,0", std::pair{0, 0}},
        {"32767,32767", std::pair{32767, 32767}},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"980", std::nullopt},
        {"980,", std::nullopt},
        {"-5,10", std::nullopt},
        {"10,10,10", std::nullopt},
        {"32768,0", std::nullopt},
        {" 1,2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_window_position(c.text), c.read) << (c.text ? c.text : "(null)");
}

// Only plain digits count. The standard strtol would skip the space in " 80" and accept the sign
// in "+80", so its result alone is not enough. The 23-digit value is too big even for a 64-bit
// long and must be refused, not wrapped or clamped.
TEST(CommandLine, NumberOptionsTakeWholeNumbersInTheirRange) {
    const struct {
        const char* value;
        std::optional<long> read;
    } cases[] = {
        {"1", 1},
        {"27015", 27015},
        {"65535", 65535},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"+80", std::nullopt},
        {"0x50", std::nullopt},
        {"8e1", std::nullopt},
        {" 80", std::nullopt},
        {"80 ", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        CommandLine line;
        // The value goes straight into the map, so the option table, which has no "--port", plays
        // no part.
        line.options["--port"] = c.value;
        std::ostringstream err;
        EXPECT_EQ(read_number_option(line, "--port", 1, 65535, 27015, kAbout, err), c.read) << c.value;
        if (!c.read) {
            EXPECT_EQ(
                err.str(),
                std::string("prog: --port needs a number from 1 to 65535, not '") + c.value + "'\n" + kAbout.usage)
                << c.value;
        }
    }
    // An option that was not given yields the fallback 27015 silently; an empty result is kept for
    // a value that was given but is bad.
    std::ostringstream err;
    EXPECT_EQ(read_number_option(CommandLine{}, "--port", 1, 65535, 27015, kAbout, err), 27015) << "not given";
    EXPECT_EQ(err.str(), "");
}
