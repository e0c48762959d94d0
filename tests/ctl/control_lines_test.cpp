/*
 * Exercises the text side of the control channel without opening a connection: which lines get an
 * answer, how a byte stream is cut into lines, how command words and options are put together, how
 * a secret is read and how raw bytes are made printable. Tables of inputs and expected results
 * drive several of the tests. The pieces depend on one another: the splitter leaves a carriage
 * return on its line and line_gets_answer disregards it there.
 */
#include "ctl/control_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Drops the cut flags so that a feed can be compared with plain strings; the flags are checked in
// a test of their own.
std::vector<std::string> texts(const std::vector<CutLine>& lines) {
    std::vector<std::string> result;
    for (const CutLine& line : lines) result.push_back(line.text);
    return result;
}

}  // namespace

TEST(ControlLines, OnlyCommandLinesGetAnAnswer) {
    const struct {
        std::string line;
        bool answered;
    } cases[] = {
        {"state", true},
        {"  turn 1 30", true},
        {"state\r", true},
        {"", false},
        {" \t ", false},
        {"\r", false},  // blank once its carriage return is gone
        {" \t\r", false},
        {"# a comment", false},
        {"\t  #indented comment", false},
        {"state # not a comment", true},
        {"\r#", true},                               // a carriage return inside the line is a character like any other
        {"\v", true},                                // only spaces and tabs are blank
        {std::string(kLongestLine + 1, '#'), true},  // too long: answered "error toolong" whatever it holds
        {std::string(kLongestLine + 1, ' '), true},
        {std::string(kLongestLine, ' '), false},
    };
    // The label is shortened to 20 bytes and made printable because some cases hold control
    // characters and others are as long as kLongestLine.
    for (const auto& c : cases)
        EXPECT_EQ(line_gets_answer(c.line), c.answered) << "\"" << printable_text(c.line.substr(0, 20)) << "\"";
}

TEST(ControlLines, SplitterCutsLinesAcrossChunksAndKeepsTheLastWithoutLineFeed) {
    StreamLines splitter(100);
    // Without a line feed nothing comes out; the three bytes are held and joined to the "te" of
    // the next feed.
    EXPECT_EQ(texts(splitter.feed("sta")), std::vector<std::string>{});
    EXPECT_EQ(texts(splitter.feed("te\n\nturn 1")), (std::vector<std::string>{"state", ""}));
    EXPECT_EQ(texts(splitter.feed(" 30\r\nho")), std::vector<std::string>{"turn 1 30\r"});
    ASSERT_TRUE(splitter.has_rest());
    EXPECT_EQ(splitter.take_rest().text, "ho");
    EXPECT_FALSE(splitter.has_rest());
    // A blank line here shows that take_rest emptied the splitter; a remainder still held would
    // come out as "ho".
    EXPECT_EQ(texts(splitter.feed("\n")), std::vector<std::string>{""});
    EXPECT_FALSE(splitter.has_rest());
}

// With a limit of 4, "abcd" fits, while "abcde" is marked cut although none of its bytes is lost.
// The fifth byte is kept so that the text itself is longer than the limit and cannot pass for a
// line that just fits.
TEST(ControlLines, SplitterKeepsOneByteMoreThanTheLimitOfALongLine) {
    StreamLines splitter(4);
    std::vector<CutLine> lines = splitter.feed("abcd\nabcde\nabc");
    const std::vector<CutLine> more = splitter.feed("defghij\nxy\n");
    lines.insert(lines.end(), more.begin(), more.end());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "abcd");
    EXPECT_FALSE(lines[0].cut);
    EXPECT_EQ(lines[1].text, "abcde");
    EXPECT_TRUE(lines[1].cut);
    EXPECT_EQ(lines[2].text, "abcde");  // the rest of the long line up to its line feed is dropped
    EXPECT_TRUE(lines[2].cut);
    EXPECT_EQ(lines[3].text, "xy");
    EXPECT_FALSE(lines[3].cut);
}

// The checks apply to the joined line: a space and an empty word join to two spaces, which is
// blank, and kLongestLine bytes plus " y" are two over the limit. A line break is refused because
// it would turn one command into two lines.
TEST(ControlLines, CommandWordsAreJoinedWithSingleSpaces) {
    const struct {
        std::vector<std::string> words;
        std::string line;
        std::string problem;
    } cases[] = {
        {{"state"}, "state", ""},
        {{"turn", "1", "-30"}, "turn 1 -30", ""},
        {{"path 500,200", "550,250"}, "path 500,200 550,250", ""},
        {{"state\nhome"}, "", "a command's words may not hold a line break"},
        {{"state", "x\r"}, "", "a command's words may not hold a line break"},
        {{"# note"}, "", "the command is blank or a comment, which the server does not answer"},
        {{" ", ""}, "", "the command is blank or a comment, which the server does not answer"},
        {{std::string(kLongestLine, 'x'), "y"}, "", "the command is longer than 262144 bytes"},
    };
    for (const auto& c : cases) {
        const OneCommand command = join_command_words(c.words);
        EXPECT_EQ(command.line, c.line) << c.words.front().substr(0, 20);
        EXPECT_EQ(command.problem, c.problem) << c.words.front().substr(0, 20);
    }
}

// A carriage return before the line feed is not counted, so 256 characters and "\r\n" pass while
// 257 do not. The last two cases are long enough and fail for their content. A refusal gives an
// empty secret, not a shortened one.
TEST(ControlLines, SecretIsTheFirstLineOfSixteenToTwoHundredFiftySixPrintableBytes) {
    const std::string bad = "its first line must hold the secret: 16 to 256 printable ASCII characters";
    const struct {
        std::string file;
        std::string secret;
        std::string problem;
    } cases[] = {
        {"0123456789abcdef\nsecond line\n", "0123456789abcdef", ""},
        {"0123456789abcdef\r\n", "0123456789abcdef", ""},
        {"with spaces and ~!\n", "with spaces and ~!", ""},
        {"0123456789abcdef", "0123456789abcdef", ""},  // no line feed at all
        {std::string(256, 's') + "\r\n", std::string(256, 's'), ""},
        {"0123456789abcde\n", "", bad},  // 15
        {std::string(257, 's') + "\n", "", bad},
        {std::string(257, 's') + "\r\n", "", bad},
        {"", "", bad},
        {"\nsecond line is not read 0123456789\n", "", bad},
        {"0123456789\tabcdef\n", "", bad},
        {"0123456789abcdef\xc3\xa9\n", "", bad},
    };
    for (const auto& c : cases) {
        std::istringstream file(c.file);
        const SecretRead read = read_secret(file);
        EXPECT_EQ(read.secret, c.secret) << printable_text(c.file.substr(0, 30));
        EXPECT_EQ(read.problem, c.problem) << printable_text(c.file.substr(0, 30));
    }
}

TEST(ControlLines, MissingTokenFileIsNamedWithTheReason) {
    const SecretRead read = read_secret_file("/nonexistent/tintlimb-token");
    EXPECT_EQ(read.secret, "");
    EXPECT_EQ(read.problem, "cannot read /nonexistent/tintlimb-token: No such file or directory");
}

TEST(ControlLines, PrintableTextEscapesEveryByteOutsidePrintableAscii) {
    EXPECT_EQ(printable_text("ok joints 90 0 0"), "ok joints 90 0 0");
    // The length of 10 is passed because the text ends in a zero byte, which building from the
    // literal alone would lose.
    EXPECT_EQ(printable_text(std::string("a\x1b[2Jb\t\x7f\xff\0", 10)), "a\\x1B[2Jb\\x09\\x7F\\xFF\\x00");
    EXPECT_EQ(printable_text("error unknown: \"\\x07\""), "error unknown: \"\\x07\"");  // already escaped: kept
}

// The inserted "--" keeps a later -30 or --help from being read as an option. The names passed in
// are the options that take a value; without them the 9 after --port would look like the first
// command word.
TEST(ControlLines, OptionsEndAtTheFirstWordOfTheCommand) {
    const struct {
        std::vector<const char*> argv;
        std::vector<std::string> words;
    } cases[] = {
        {{"ctl", "turn", "1", "-30"}, {"--", "turn", "1", "-30"}},
        {{"ctl", "--port", "9", "turn", "--help"}, {"--port", "9", "--", "turn", "--help"}},
        {{"ctl", "--host", "-odd-", "state"}, {"--host", "-odd-", "--", "state"}},
        {{"ctl", "--port=9", "state"}, {"--port=9", "--", "state"}},
        {{"ctl", "--help"}, {"--help"}},
        {{"ctl", "--", "-x"}, {"--", "-x"}},
        {{"ctl", "--port"}, {"--port"}},  // the missing value is read_command_line's to report
        {{"ctl", "-", "x"}, {"--", "-", "x"}},
        {{"ctl"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(end_options_at_command(
                      static_cast<int>(c.argv.size()), c.argv.data(), {"--host", "--port", "--token-file"}),
                  c.words)
            << c.argv.size();
}
