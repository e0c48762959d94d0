/*
 * Builds recordings as text, some with the format functions and some by hand, and reads them back
 * through read_recording. A sound line must come back as an entry in lines, a bad one as an entry
 * in problems with its line number, counted from 1, and a reason. Most bad lines stand between
 * sound ones, which also proves that reading goes on after a fault.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "wire/session_recording.h"

namespace {

Recording read(const std::string& text) {
    std::istringstream in(text);
    return read_recording(in);
}

}  // namespace

TEST(SessionRecording, LinesWrittenAreReadBackExactly) {
    // The space that ends the last field belongs to the message, so a reader that trimmed it would
    // fail here. The # in the third message shows that a field need not be a number, and that #
    // marks a clear line only at the start of the text.
    const std::string messages[] = {"0 90 0 0 0 ", "0 -179.5 1.23457e-05 450 1 ", "0 # 3 4 2 "};
    std::string file;
    uint64_t ms = 0;
    for (const std::string& m : messages) file += format_recording_line(ms += 1500, m);
    // 17 characters are the whole first line: 5 for the time and its space, 11 for the message, 1
    // for the line end.
    EXPECT_EQ(file.substr(0, 17), "1500 0 90 0 0 0 \n");

    const Recording recording = read(file);
    EXPECT_TRUE(recording.problems.empty());
    ASSERT_EQ(recording.lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recording.lines[i].ms, 1500 * (i + 1));
        EXPECT_EQ(recording.lines[i].text, messages[i]);
    }
}

TEST(SessionRecording, MalformedLinesAreSkippedWithTheirNumbers) {
    const std::string good = "10 0 90 0 0 0 \n";
    // A time is digits alone, then one space: -5 is no time at all, while 12a fails only after its
    // digits. Two spaces in a row make an empty field, and ten fields are reported as a second
    // message, not as a wrong count.
    const struct {
        std::string line;
        const char* reason;
    } cases[] = {
        {"\n", "no time in milliseconds"},
        {"garbage that is no message\n", "no time in milliseconds"},
        {"-5 0 90 0 0 0 \n", "no time in milliseconds"},
        {"12a 0 90 0 0 0 \n", "no space after the time"},
        {"99999999999999999999 0 90 0 0 0 \n", "time out of range"},
        {"10 0 90 0 0 \n", "a message needs five fields, each ended by one space"},
        {"10 0 90 0 0 0\n", "a message needs five fields, each ended by one space"},
        {"10 0  90 0 0 0 \n", "a message needs five fields, each ended by one space"},
        {"10 0 9\t0 0 0 0 \n", "a message needs five fields, each ended by one space"},
        {"10 0 90 0 0 0 0 91 0 0 0 \n", "more than one message on the line"},
        {"10 0 " + std::string(65, '9') + " 0 0 0 \n", "a field is too long"},
    };
    for (const auto& c : cases) {
        const Recording recording = read(good + c.line + good);
        ASSERT_EQ(recording.problems.size(), 1u) << c.line;
        EXPECT_EQ(recording.problems[0].line, 2u) << c.line;
        EXPECT_EQ(recording.problems[0].reason, c.reason) << c.line;
        EXPECT_EQ(recording.lines.size(), 2u) << c.line;
    }
}

TEST(SessionRecording, ALastLineCutShortIsSkippedEvenWhenItLooksWhole) {
    // The second text has its five fields and the final space; only the missing line end gives it
    // away.
    for (const std::string last : {"20 0 9", "20 0 91 0 0 0 "}) {
        const Recording recording = read("10 0 90 0 0 0 \n" + last);
        ASSERT_EQ(recording.lines.size(), 1u) << last;
        ASSERT_EQ(recording.problems.size(), 1u) << last;
        EXPECT_EQ(recording.problems[0].line, 2u);
        EXPECT_EQ(recording.problems[0].reason, "the last line has no line end (cut short)");
    }
    // An empty file has no last line that could be cut short, so it gives no problem either.
    EXPECT_TRUE(read("").lines.empty());
    EXPECT_TRUE(read("").problems.empty());
}

TEST(SessionRecording, DotLinesAreReadBackBetweenMessages) {
    std::vector<CanvasPoint> full;
    // Fills the line to its limit with dots that all differ: with 256 dots, x runs from -100 to
    // 155 and y counts down from the largest 32-bit value.
    for (int i = 0; i < static_cast<int>(kMostDotsPerLine); ++i) full.push_back({i - 100, 2147483647 - i});
    const std::string file = format_recording_line(5, "0 91 0 0 0 ") + format_dot_line(6, {{470, 140}}) +
                             format_dot_line(7, full) + format_recording_line(8, "0 92 0 0 1 ");
    EXPECT_EQ(file.substr(0, 30), "5 0 91 0 0 0 \n6 @470,140 \n7 @-");

    const Recording recording = read(file);
    EXPECT_TRUE(recording.problems.empty());
    ASSERT_EQ(recording.lines.size(), 4u);
    EXPECT_FALSE(recording.lines[0].is_dot_line());
    EXPECT_EQ(recording.lines[1].text, "@470,140 ");
    EXPECT_EQ(recording.lines[1].dots, 1u);
    EXPECT_EQ(recording.lines[2].ms, 7u);
    EXPECT_EQ(recording.lines[2].dots, kMostDotsPerLine);
    EXPECT_EQ(recording.lines[2].text.substr(0, 18), "@-100,2147483647 @");
    EXPECT_EQ(recording.lines[3].text, "0 92 0 0 1 ");
    EXPECT_EQ(recording.message_count(), 2u);
    EXPECT_EQ(recording.dot_count(), kMostDotsPerLine + 1);
}

TEST(SessionRecording, BadDotLinesAreSkippedWithTheirNumbersAndReasons) {
    std::string too_many = "10 ";
    // The <= makes one dot more than allowed. Each token is valid by itself, so only the count can
    // be at fault.
    for (std::size_t i = 0; i <= kMostDotsPerLine; ++i) too_many += "@1,1 ";
    // The reason quotes the first bad token, cut after 32 characters: of the 43 in the long one, @
    // and 31 sevens remain.
    const struct {
        std::string line;
        std::string reason;
    } cases[] = {
        {"10 @1,2 @x,3 \n", "a bad dot token '@x,3'"},
        {"10 @1,2 @2147483648,3 \n", "a bad dot token '@2147483648,3'"},
        {"10 @1,2 0 90 0 0 0 \n", "a bad dot token '0'"},
        {"10 @" + std::string(40, '7') + ",1 \n", "a bad dot token '@" + std::string(31, '7') + "...'"},
        {"10 @1,2\n", "dot tokens need each to be ended by one space"},
        {"10 @1,2  @3,4 \n", "dot tokens need each to be ended by one space"},
        {too_many + "\n", "more than 256 dot tokens on the line"},
    };
    for (const auto& c : cases) {
        const Recording recording = read("1 @5,5 \n" + c.line + "20 0 90 0 0 0 \n");
        ASSERT_EQ(recording.problems.size(), 1u) << c.line;
        EXPECT_EQ(recording.problems[0].line, 2u);
        EXPECT_EQ(recording.problems[0].reason, c.reason);
        EXPECT_EQ(recording.lines.size(), 2u);
    }
}

TEST(SessionRecording, ClearLinesAreReadBackInTheirPlaceAndBadOnesSkipped) {
    const std::string file = format_recording_line(5, "0 91 0 0 1 ") + format_dot_line(6, {{470, 140}}) +
                             format_clear_line(7) + "8 #clear\n" + "9 #clear  \n" + "10 #clear 0 90 0 0 0 \n" +
                             "11 #cleared \n" + format_recording_line(12, "0 92 0 0 1 ");
    EXPECT_EQ(format_clear_line(7), "7 #clear \n");
    const Recording recording = read(file);
    ASSERT_EQ(recording.lines.size(), 4u);
    EXPECT_TRUE(recording.lines[2].clear);
    EXPECT_EQ(recording.lines[2].ms, 7u);
    EXPECT_EQ(recording.lines[2].text, "#clear ");
    // A clear line is neither of the other two kinds, so it must not raise their counts below.
    EXPECT_FALSE(recording.lines[2].is_dot_line());
    EXPECT_FALSE(recording.lines[2].is_message());
    EXPECT_FALSE(recording.lines[0].clear);
    EXPECT_EQ(recording.message_count(), 2u);
    EXPECT_EQ(recording.dot_count(), 1u);
    EXPECT_EQ(recording.clear_count(), 1u);
    ASSERT_EQ(recording.problems.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recording.problems[i].line, 4 + i);
        EXPECT_EQ(recording.problems[i].reason, "a line that begins with # must be '#clear ' alone");
    }
}
