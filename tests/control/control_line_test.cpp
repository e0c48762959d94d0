// What each line a controller may send becomes: a command with its values,
// nothing (blank lines and comments), or the error line it is answered with.
#include <gtest/gtest.h>

#include <string>

#include "control/control_line.h"

namespace {

// One row of the refusal table: a line as a controller would send it and the whole answer expected
// for it. Both are C strings, so a row cannot hold a NUL byte; that case is tested through
// quoted_for_answer with an explicit length.
struct Refusal {
    const char* line;
    const char* answer;
};

// The rows also pin which complaint wins. A wrong number of fields is a usage error, text that is
// no finite decimal number is a number error, and a number outside its limits is a range error. So
// "turn one 10" fails as a number, while "turn 1.5 10" reads as a number and fails as a joint.
// 1e400 overflows a double and is answered as a number error, not as an angle out of range.
TEST(ControlLine, RefusedLinesGetTheirErrorAnswer) {
    const Refusal cases[] = {
        {"jump", "error unknown: \"jump\""},
        {"STATE", "error unknown: \"STATE\""},
        {"\x1b[31mred", "error unknown: \"\\x1B[31mred\""},
        {"say\"hi\\", "error unknown: \"say\\x22hi\\x5C\""},
        {"state now", "error usage: state"},
        {"turn 1", "error usage: turn J D"},
        {"turn 4 10", "error range: joint 4 is not 1, 2 or 3"},
        {"turn 1.5 10", "error range: joint 1.5 is not 1, 2 or 3"},
        {"turn one 10", "error number: \"one\""},
        {"joints 1 2", "error usage: joints J1 J2 J3"},
        {"joints 1 2 nan", "error number: \"nan\""},
        {"joints 1 2 inf", "error number: \"inf\""},
        {"joints 1 2 1e400", "error number: \"1e400\""},
        {"joints 1 2 0x10", "error number: \"0x10\""},
        {"joints 1 2 36000.5", "error range: angle 36000.5 outside -36000 to 36000"},
        {"moveto 1", "error usage: moveto X Y"},
        {"moveto 1,2", "error usage: moveto X Y"},
        {"goto 1", "error usage: goto X Y"},
        {"goto 1 nan", "error number: \"nan\""},
        {"moveto 100001 0", "error range: coordinate 100001 outside -100000 to 100000"},
        {"moveto 1 --2", "error number: \"--2\""},
        {"moveto 1 ++2", "error number: \"++2\""},
        {"moveto 1 2e", "error number: \"2e\""},
        {"path", "error usage: path X,Y X,Y ..."},
        {"path 1,2 3", "error usage: path X,Y X,Y ..."},
        {"path 1,2,3", "error usage: path X,Y X,Y ..."},
        {"path 1,2 3,x", "error number: \"x\""},
        {"paint", "error usage: paint on|off"},
        {"clear all", "error usage: clear"},
        {"paint yes", "error usage: paint on|off"},
        {"tipspeed 0", "error range: speed 0 outside 1 to 100000"},
        {"jointspeed 100001", "error range: speed 100001 outside 1 to 100000"},
        {"tipspeed", "error usage: tipspeed V"},
        {"wait -1", "error range: wait -1 outside 0 to 600000 ms"},
        {"wait 600001", "error range: wait 600001 outside 0 to 600000 ms"},
        {"token", "error usage: token SECRET"},
        {"stop now", "error usage: stop"},
        {"watch 60", "error usage: watch"},
        {"unwatch all", "error usage: unwatch"},
        {"? now", "error usage: ?"},
        {"??", "error unknown: \"??\""},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed line
    // tells which row failed.
    for (const Refusal& c : cases) {
        const ParsedLine parsed = parse_control_line(c.line);
        EXPECT_EQ(parsed.kind, ParsedLine::Kind::refused) << c.line;
        EXPECT_EQ(parsed.answer, c.answer) << c.line;
    }
}

// A lone carriage return counts as blank, so an empty line ending in CRLF gets no answer either. A
// comment may be indented.
TEST(ControlLine, BlankLinesAndCommentsGetNoAnswer) {
    for (const char* line : {"", "   ", "\t \t", "\r", "# a comment", "   # indented", "#"})
        EXPECT_EQ(parse_control_line(line).kind, ParsedLine::Kind::skip) << '"' << line << '"';
}

TEST(ControlLine, CommandsCarryTheirValues) {
    // The trailing carriage return must not become part of the last number. -12.5 is exact in
    // binary, so comparing with == is sound.
    ParsedLine turn = parse_control_line("turn 2 -12.5\r");
    ASSERT_EQ(turn.kind, ParsedLine::Kind::command);
    EXPECT_EQ(turn.command.verb, ControlVerb::turn);
    EXPECT_EQ(turn.command.joint, 2);
    EXPECT_EQ(turn.command.values, std::vector<double>{-12.5});

    // Leading tabs and runs of spaces separate fields without creating empty ones. A single plus
    // sign, a missing leading zero and an exponent are accepted, so 1e2 arrives as 100.
    ParsedLine joints = parse_control_line("\tjoints  +90 .25   1e2 ");
    ASSERT_EQ(joints.kind, ParsedLine::Kind::command);
    EXPECT_EQ(joints.command.values, (std::vector<double>{90, 0.25, 100}));

    // The exact double written, not a rounded one.
    ParsedLine exact = parse_control_line("joints 89.99999999999997 0.1 -0");
    // The kind is asserted before values are indexed, since a refused line need not carry any
    // values.
    ASSERT_EQ(exact.kind, ParsedLine::Kind::command);
    EXPECT_EQ(exact.command.values[0], 89.99999999999997);
    EXPECT_EQ(exact.command.values[1], 0.1);

    // Spaces separate the points and a comma splits each into x and y: "-3,4e1" gives y = 40. The
    // size assertion guards the indexing that follows.
    ParsedLine path = parse_control_line("path 50,50 109,5000.5 -3,4e1");
    ASSERT_EQ(path.kind, ParsedLine::Kind::command);
    ASSERT_EQ(path.command.points.size(), 3u);
    EXPECT_EQ(path.command.points[1].x, 109);
    EXPECT_EQ(path.command.points[1].y, 5000.5);
    EXPECT_EQ(path.command.points[2].y, 40);

    EXPECT_TRUE(parse_control_line("paint on").command.paint);
    EXPECT_FALSE(parse_control_line("paint off").command.paint);
    EXPECT_EQ(parse_control_line("stop").command.verb, ControlVerb::stop);
    // Limits are inclusive: 0 is the shortest wait and 100000 the fastest tip speed, while the
    // refusal table holds values just past such limits.
    EXPECT_EQ(parse_control_line("wait 0").command.values, std::vector<double>{0});
    EXPECT_EQ(parse_control_line("tipspeed 100000").command.values, std::vector<double>{100000});
}

// The split follows the verb alone, not its values: "wait 0" does not count as reading, even with
// nothing to wait for.
TEST(ControlLine, OnlyTheCommandsThatChangeNothingMaySkipTheArm) {
    struct Case {
        const char* line;
        ControlVerb verb;
        bool only_reads;
    };
    const Case cases[] = {
        {"state", ControlVerb::state, true},
        {"help", ControlVerb::help, true},
        {" ?\r", ControlVerb::now, true},
        {"watch", ControlVerb::watch, true},
        {"unwatch", ControlVerb::unwatch, true},
        {"token x", ControlVerb::token, true},
        {"stop", ControlVerb::stop, false},
        {"paint off", ControlVerb::paint, false},
        {"tipspeed 5", ControlVerb::tipspeed, false},
        {"clear", ControlVerb::clear, false},
        {"wait 0", ControlVerb::wait, false},
        {"moveto 1 2", ControlVerb::moveto, false},
    };
    for (const Case& c : cases) {
        const ParsedLine parsed = parse_control_line(c.line);
        ASSERT_EQ(parsed.kind, ParsedLine::Kind::command) << c.line;
        EXPECT_EQ(parsed.command.verb, c.verb) << c.line;
        EXPECT_EQ(only_reads(parsed.command.verb), c.only_reads) << c.line;
    }
}

// Exactly one space after the verb is dropped. The second space, the tab and the # stay in the
// secret, and only the final carriage return is removed.
TEST(ControlLine, TheTokenIsTheRestOfTheLineAsItStands) {
    const ParsedLine parsed = parse_control_line("token  two words\t#not a comment\r");
    ASSERT_EQ(parsed.kind, ParsedLine::Kind::command);
    EXPECT_EQ(parsed.command.verb, ControlVerb::token);
    EXPECT_EQ(parsed.command.secret, " two words\t#not a comment");
}

TEST(ControlLine, PathsHoldAtMostTenThousandPoints) {
    std::string line = "path";
    for (int i = 0; i < 10000; ++i) line += " 1,2";
    EXPECT_EQ(parse_control_line(line).command.points.size(), 10000u);
    // The same string grows by one point, so the two checks sit on either side of the limit: 10000
    // accepted, 10001 refused.
    line += " 1,2";
    EXPECT_EQ(parse_control_line(line).answer, "error range: a path has at most 10000 points");
}

TEST(ControlLine, ExactNumbersReadBackToTheSameDouble) {
    // The values include one that needs 16 digits and one so small that a fixed count of decimals
    // would write it as zero.
    for (double value : {90.0, 0.1, 89.99999999999997, -1e-300, 475.00000058334143}) {
        const std::string text = exact_number_text(value);
        EXPECT_EQ(parse_control_number(text), value) << text;
    }
    EXPECT_EQ(exact_number_text(90), "90");
}

// The cut applies inside the quotes: 50 letters become 40 followed by three dots, then the closing
// quote.
TEST(ControlLine, QuotedTextIsCutAt40Bytes) {
    EXPECT_EQ(quoted_for_answer(std::string(50, 'a')), "\"" + std::string(40, 'a') + "...\"");
    // The length 3 is needed because a string built from the bare literal would end at the NUL.
    EXPECT_EQ(quoted_for_answer(std::string("a\0b", 3)), "\"a\\x00b\"");
}

// The whole answer is compared, so order and spacing count too; a change to the help text must be
// repeated here.
TEST(ControlLine, HelpNamesEveryCommand) {
    EXPECT_EQ(help_answer(),
              "ok state turn joints moveto path goto paint clear tipspeed jointspeed home wait help stop watch "
              "unwatch ?");
}

}  // namespace
