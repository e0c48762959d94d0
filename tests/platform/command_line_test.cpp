#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

const ProgramAbout kAbout{"prog", "Usage: prog [OPTION] [HOST]\n"};
const std::vector<OptionSpec> kOptions{{"--record", true}, {"--force", false}, {"-display", true}};

struct Outcome {
    CommandLine line;
    std::string out;
    std::string err;
};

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
    EXPECT_EQ(std::string(suite_version()), "3.0.0");
}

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
