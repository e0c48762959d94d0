/*
 * Drives the client's receive path with hand-made chunks and reads the result from captured
 * console text, the arm and the paint trail. A chunk is echoed, cut into messages of five
 * space-terminated fields, parsed over the mirror's kept values and applied to the session's arm,
 * while an unfinished message waits for the next receive. Since pending bytes and kept values
 * carry over between receives, the order of chunks matters and table cases run on fresh fixtures.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "canvas/arm_picture.h"
#include "client/mirror_loop.h"
#include "client/terminal_echo.h"
#include "tests/support/arm_fixture.h"

namespace {

// A client session fed receive by receive.
struct MirrorFixture : CapturedSession {
    ClientMirror mirror{session};

    // Reset here so that the exact transcripts and refresh counts below cover the receives alone.
    MirrorFixture() { reset_outputs(); }

    void receive(const std::string& bytes) {
        ASSERT_TRUE(handle_receive(mirror, bytes.data(), static_cast<int>(bytes.size())));
    }
    void receive_all(const std::vector<std::string>& chunks) {
        for (const std::string& chunk : chunks) receive(chunk);
    }

    // The values of every applied message, in order.
    std::vector<std::string> applied() const {
        // Compiled once and shared by calls; the group captures the text after the label up to the
        // newline. Clearing the console also empties this list.
        static const std::regex line("Double test: ([^\n]*)\n");
        const std::string text = console.text();
        std::vector<std::string> values;
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) values.push_back((*it)[1]);
        return values;
    }
};

const std::string kLong100(100, '1');
// The leading zeros pad the length and leave the value at 92.
const std::string kNumber64 = std::string(62, '0') + "92";  // as long as a field may be
const std::string kNumber65 = std::string(63, '0') + "92";  // one byte too long

}  // namespace

TEST(MirrorLoop, FirstMoveTranscript) {
    MirrorFixture f;
    f.receive("0 91 0 0 0 ");
    EXPECT_EQ(f.console.text(),
              "Bytes received: 11\n"
              "0 91 0 0 0 \n"
              "Double test: 0 91 0 0 0\n"
              "rotate 0.000000 along 0 axis\n");
    EXPECT_EQ(f.session.arm.links[1].params.angle, 91);
    EXPECT_EQ(f.display.refreshes, 1);  // one per receive
    EXPECT_EQ(f.session.paint_trail.size(), 0u);
}

// A field that cannot be read stops the rest of its message from being read, but the five fields
// are still consumed, so the next message starts in the right place. With 0 91 10 20 1 held, 7 abc
// 5 5 0 applies as 7 91 10 20 1. On a new fixture the kept values are 0, which is why the 65-byte
// field yields 0 0 0 0 0 rather than 92.
TEST(MirrorLoop, StreamIsCutIntoWholeMessages) {
    const struct {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> applied;
    } cases[] = {
        {"one message", {"0 91 0 0 0 "}, {"0 91 0 0 0"}},
        {"two in one receive, both in order", {"0 91 0 0 0 0 92 0 0 0 "}, {"0 91 0 0 0", "0 92 0 0 0"}},
        {"three fields, then the rest", {"0 93 0 ", "0 1 "}, {"0 93 0 0 1"}},
        {"a message and a half, then the rest", {"0 91 0 0 0 0 9", "2 1.5 -3 0 "}, {"0 91 0 0 0", "0 92 1.5 -3 0"}},
        {"an incomplete message waits", {"0 93 0 0 1"}, {}},
        {"doubled spaces end no field", {"0  91 0 0  0 "}, {"0 91 0 0 0"}},
        {"an unreadable field keeps its place",
         {"0 91 10 20 1 ", "7 abc 5 5 0 ", "0 92 0 0 0 "},
         {"0 91 10 20 1", "7 91 10 20 1", "0 92 0 0 0"}},
        {"an over-long field is dropped but keeps its place",
         {"0 91 10 20 1 ", "3 " + kLong100 + " 5 5 0 ", "0 92 0 0 0 "},
         {"0 91 10 20 1", "3 91 10 20 1", "0 92 0 0 0"}},
        {"a field of the longest length is read", {"0 " + kNumber64 + " 0 0 0 "}, {"0 92 0 0 0"}},
        {"one byte longer is garbage", {"0 " + kNumber65 + " 0 0 0 "}, {"0 0 0 0 0"}},
        {"an over-long field split over receives",
         {"1 " + kLong100.substr(0, 30), kLong100.substr(30), " 2 3 0 "},
         {"1 0 0 0 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MirrorFixture f;
        f.receive_all(c.chunks);
        EXPECT_EQ(f.applied(), c.applied);
    }
}

TEST(MirrorLoop, MessageSplitAnywhereIsAppliedOnceWhole) {
    const std::string stream = "0 91.5 -10 1e-05 1 0 92 0 0 0 ";
    const std::vector<std::string> expected = {"0 91.5 -10 1e-05 1", "0 92 0 0 0"};
    // Cuts 1 to 29 of the 30 bytes leave both pieces non-empty, since a receive of 0 bytes means
    // the connection closed. A cut at 3 splits 91.5 after its 9, and a cut at 19 falls between the
    // messages.
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        MirrorFixture f;
        f.receive_all({stream.substr(0, cut), stream.substr(cut)});
        EXPECT_EQ(f.applied(), expected);
    }
    MirrorFixture bytewise;
    for (char byte : stream) bytewise.receive(std::string(1, byte));
    EXPECT_EQ(bytewise.applied(), expected);
}

// The largest double is about 1.797e308, and dividing it by pi gives the 5.7e307 limit: 5e307
// times pi still fits, 6e307 times pi does not.
TEST(MirrorLoop, AnglesTheArmCannotBeDrawnWithCountAsUnreadable) {
    // Beyond about 5.7e307 degrees the radians are infinite and the arm's
    // points would be NaN: that angle and the fields after it keep their values.
    const struct {
        const char* what;
        std::string message;
        std::string applied;
    } cases[] = {
        {"joint 1", "7 1e308 5 5 0 ", "7 91 10 20 1"},
        {"joint 2", "7 92 -1.7e308 5 0 ", "7 92 10 20 1"},
        {"joint 3", "7 92 11 6e307 0 ", "7 92 11 20 1"},
        {"every joint", "0 1e308 1e308 1e308 0 ", "0 91 10 20 1"},
        {"still finite in radians: a pose like any other", "7 92 11 5e307 0 ", "7 92 11 5e+307 0"},
        {"the base angle is never drawn", "1e308 92 11 21 0 ", "1e+308 92 11 21 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MirrorFixture f;
        f.receive_all({"0 91 10 20 1 ", c.message, "0 93 1 2 0 "});
        EXPECT_EQ(f.applied(), (std::vector<std::string>{"0 91 10 20 1", c.applied, "0 93 1 2 0"}));

        // Stops after the tested message, because a further one would overwrite the pose being
        // checked.
        MirrorFixture g;
        g.receive_all({"0 91 10 20 1 ", c.message});
        EXPECT_TRUE(arm_is_drawable(g.session.arm));
        EXPECT_EQ(g.mirror.mirror_values.joint_1, g.session.arm.links[1].params.angle);
        EXPECT_EQ(g.mirror.mirror_values.joint_2, g.session.arm.links[2].params.angle);
        EXPECT_EQ(g.mirror.mirror_values.joint_3, g.session.arm.links[3].params.angle);
        for (CanvasPoint dot : g.session.paint_trail.dots()) {
            // The links are 150, 100 and 75 pixels long, so a tip lies at most 325 from joint 1
            // and a dot stays within 340 on either axis.
            EXPECT_LT(std::abs(dot.x - 475), 340);
            EXPECT_LT(std::abs(dot.y - 470), 340);
        }
    }
}

TEST(MirrorLoop, OnlyAPaintingFieldOfOneLeavesADot) {
    const struct {
        std::string message;
        size_t dots;
        bool line;
    } cases[] = {
        {"0 91 0 0 1 ", 1, true},
        {"0 91 0 0 0 ", 0, false},
        {"0 91 0 0 2 ", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        MirrorFixture f;
        f.receive(c.message);
        EXPECT_EQ(f.session.paint_trail.size(), c.dots);
        EXPECT_EQ(f.console.text().find("added in drawing 0\n") != std::string::npos, c.line);
        // The message's painting field decides the dot; the client session's own flag stays off.
        EXPECT_FALSE(f.session.painting);
    }

    MirrorFixture again;
    again.receive("0 91 0 0 1 ");
    again.console.clear();
    again.receive("0 91 0 0 1 ");  // same tip position: nothing new
    EXPECT_EQ(again.session.paint_trail.size(), 1u);
    EXPECT_EQ(again.console.text().find("added in drawing"), std::string::npos);
}

TEST(MirrorLoop, ReceivedBytesAreEchoedSafely) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"0 90 0 0 0 ", "0 90 0 0 0 "},
        {" ~", " ~"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("\n\t\x7f\x80\xff\x00", 6), "\\x0a\\x09\\x7f\\x80\\xff\\x00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_for_terminal(c.bytes.data(), static_cast<int>(c.bytes.size())), c.shown);

    MirrorFixture f;
    // Nine bytes hold two fields, so they are echoed but no message is applied and no Double test
    // line follows.
    f.receive("\x1b]0;x\x07 0 ");
    EXPECT_EQ(f.console.text(), "Bytes received: 9\n\\x1b]0;x\\x07 0 \n");
}

TEST(MirrorLoop, ConnectionEndsWhenTheServerClosesOrAReceiveFails) {
    for (int end : {0, -1}) {
        SCOPED_TRACE(end);
        MirrorFixture f;
        std::vector<std::string> receives = {"0 91 0 ", "0 0 0 92 0 0 0 "};
        size_t next = 0;
        // Plays the socket: hands out the chunks in turn, then returns end, 0 for a closed
        // connection or -1 for a failure.
        const auto receive = [&](char* buffer, int capacity) {
            EXPECT_EQ(capacity, kReceiveBufferSize);
            if (next == receives.size()) return end;
            const std::string& chunk = receives[next++];
            chunk.copy(buffer, chunk.size());
            return static_cast<int>(chunk.size());
        };
        EXPECT_TRUE(mirror_receive(f.mirror, receive));
        EXPECT_TRUE(mirror_receive(f.mirror, receive));
        EXPECT_FALSE(mirror_receive(f.mirror, receive));
        EXPECT_EQ(f.applied(), (std::vector<std::string>{"0 91 0 0 0", "0 92 0 0 0"}));
        const std::string last = "Bytes received: " + std::to_string(end) + "\n";
        const std::string text = f.console.text();
        // Keeps the unsigned subtraction below from wrapping when the text is shorter than the
        // expected ending.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
    }
}
