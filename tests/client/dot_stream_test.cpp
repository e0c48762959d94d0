// The new stream as the client reads it: dot tokens between messages, one
// refresh per receive, one kinematics run per message, and what the
// recording hears about.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/mirror_loop.h"
#include "tests/support/arm_fixture.h"
#include "wire/session_recording.h"
#include "wire/viewer_stream.h"

namespace {

std::string dot_text(CanvasPoint dot) { return std::to_string(dot.x) + "," + std::to_string(dot.y); }

// What the reassembly hands on, in order: "m:<message>" and "d:X,Y".
std::vector<std::string> cut(const std::vector<std::string>& receives) {
    // Shared by all the receives, so unfinished tokens carry over. Tokens other than messages and
    // dots have no handler here and leave no trace in the result.
    MessageReassembly reassembly;
    std::vector<std::string> out;
    for (const std::string& bytes : receives)
        reassembly.feed(
            bytes.data(),
            static_cast<int>(bytes.size()),
            [&](std::string_view m) { out.push_back("m:" + std::string(m)); },
            [&](CanvasPoint d) { out.push_back("d:" + dot_text(d)); });
    return out;
}

// Counts across all calls in the process, so a test sets it to 0 before it measures.
int kinematics_runs = 0;
void counted_kinematics(Arm& arm) {
    ++kinematics_runs;
    forward_kinematics(arm);
}

// A session with a mirror attached and a log of what a recording would be told. The base class is
// built first, so the session exists when the mirror takes it. The callbacks hold this, so a
// fixture must stay where it was built.
struct DotFixture : CapturedSession {
    ClientMirror mirror{session};
    std::vector<std::string> recorded;  // "m:<message>" and "d:<count>" per on_dots_added

    DotFixture() {
        reset_outputs();
        mirror.on_applied = [this](std::string_view m) { recorded.push_back("m:" + std::string(m)); };
        mirror.on_dots_added = [this](const std::vector<CanvasPoint>& dots) {
            recorded.push_back("d:" + std::to_string(dots.size()));
        };
        mirror.on_cleared = [this] { recorded.push_back("clear"); };
    }
    void receive(const std::string& bytes) {
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(handle_receive(mirror, bytes.data(), static_cast<int>(bytes.size())));
    }
};

// 70 characters without a space, longer than a field may be.
const std::string kLong70 = "@" + std::string(69, '1');

}  // namespace

// A token's first character decides its kind, but only between messages. Once a message has begun,
// its next four fields are taken whatever they hold, so "0 @1,2 0 0 1" is one message. Both
// coordinates must be whole numbers within 32 bits: -2147483648 is accepted and 2147483648 is
// dropped.
TEST(DotTokens, AreCutAtMessageBoundariesOnly) {
    const struct {
        const char* what;
        std::vector<std::string> receives;
        std::vector<std::string> out;
    } cases[] = {
        {"dots before, between and after messages",
         {"@470,140 0 91 0 0 1 @-5,7 @0,0 0 92 0 0 0 @2147483647,-2147483648 "},
         {"d:470,140", "m:0 91 0 0 1 ", "d:-5,7", "d:0,0", "m:0 92 0 0 0 ", "d:2147483647,-2147483648"}},
        {"doubled spaces around a dot", {"  @1,2   @3,4  0 90 0 0 0 "}, {"d:1,2", "d:3,4", "m:0 90 0 0 0 "}},
        {"a dot waits for its space", {"@12,3", "4 "}, {"d:12,34"}},
        {"an unended dot is not a dot yet", {"@1,2"}, {}},
        {"bad dots are dropped, the stream goes on",
         {"@ @1 @1, @,1 @1,2,3 @x,1 @1,y @1.5,2 @2147483648,0 @1,2@ @@1,2 @1,2 "},
         {"d:1,2"}},
        {"a dot longer than a field is dropped whole", {kLong70 + ",1 @5,6 "}, {"d:5,6"}},
        {"'@' inside a message is a field like any garbage",
         {"0 @1,2 0 0 1 0 92 0 0 0 "},
         {"m:0 @1,2 0 0 1 ", "m:0 92 0 0 0 "}},
        {"'@' in the last field of a message", {"0 91 0 0 @3,4 @5,6 "}, {"m:0 91 0 0 @3,4 ", "d:5,6"}},
        {"a token starting later with '@' is no dot", {"1@2,3 90 0 0 0 "}, {"m:1@2,3 90 0 0 0 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cut(c.receives), c.out);
    }
}

TEST(DotTokens, AnySplitOfTheStreamGivesTheSameTokens) {
    const std::string stream = "@470,140 @-12,9 0 91.5 -10 1e-05 1 @x,1 @3,4 0 @5,6 0 0 0 @7,8 ";
    const std::vector<std::string> expected = cut({stream});
    // Two dots, a message, a dot, a message holding "@5,6", and a last dot; "@x,1" is dropped.
    // Asserted first so that the splits are not compared with an empty or short result.
    ASSERT_EQ(expected.size(), 6u);
    for (std::size_t at = 1; at < stream.size(); ++at) {
        SCOPED_TRACE("cut at " + std::to_string(at));
        EXPECT_EQ(cut({stream.substr(0, at), stream.substr(at)}), expected);
    }
    // The hardest split: every token, and every space that ends one, arrives alone.
    std::vector<std::string> bytewise;
    for (char byte : stream) bytewise.emplace_back(1, byte);
    EXPECT_EQ(cut(bytewise), expected);
}

TEST(DotTokens, AddToThePictureOnceAndAreCountedPerReceive) {
    DotFixture f;
    f.receive("@470,140 @480,140 @470,140 0 91 0 0 0 @490,140 ");
    // Four dot tokens give three dots, because 470,140 comes twice. The console likewise counts
    // the new dots, in one line after the messages of the receive.
    EXPECT_EQ(f.session.paint_trail.dots(), (std::vector<CanvasPoint>{{470, 140}, {480, 140}, {490, 140}}));
    EXPECT_EQ(f.console.text(),
              "Bytes received: 47\n"
              "@470,140 @480,140 @470,140 0 91 0 0 0 @490,140 \n"
              "Double test: 0 91 0 0 0\n"
              "rotate 0.000000 along 0 axis\n"
              "Picture dots added: 3\n");

    f.console.clear();
    f.receive("@480,140 @490,140 ");  // nothing new: no line
    EXPECT_EQ(f.console.text(), "Bytes received: 18\n@480,140 @490,140 \n");
    EXPECT_EQ(f.session.paint_trail.size(), 3u);
}

TEST(DotTokens, AMessageDotAlreadyInThePictureIsNotAddedAgain) {
    // Joint 1 at 92 degrees puts the tip's dot at 458,140.
    DotFixture f;
    // The arm is 325 long, so at 92 degrees the tip is near -11.3, 324.8. Its corner, 458.7,
    // 140.2, truncates to 458,140. The token has already added that dot, so the painting message
    // has nothing to add and prints no line.
    f.receive("@458,140 0 92 0 0 1 ");
    EXPECT_EQ(f.session.paint_trail.size(), 1u);
    EXPECT_EQ(f.console.text().find("added in drawing"), std::string::npos);

    DotFixture g;
    // The other order: the message adds the dot and reports it, and the token then counts as
    // nothing new.
    g.receive("0 92 0 0 1 @458,140 ");
    EXPECT_EQ(g.session.paint_trail.dots(), (std::vector<CanvasPoint>{{458, 140}}));
    EXPECT_NE(g.console.text().find("added in drawing 0\n"), std::string::npos);
    EXPECT_EQ(g.console.text().find("Picture dots added"), std::string::npos);
}

// A refresh depends on something having been applied, not on bytes having arrived. However many
// messages and dots a receive holds, the canvas is refreshed once, so a long burst costs one
// redraw request.
TEST(DotTokens, EachReceiveRefreshesOnceWhenItAppliedAnything) {
    const struct {
        std::string bytes;
        int refreshes;
    } cases[] = {
        {"0 91 0 0 0 ", 1},
        {"0 91 0 0 0 0 92 0 0 1 0 93 0 0 1 ", 1},
        {"@1,2 @3,4 @5,6 ", 1},
        {"@1,2 0 91 0 0 0 @3,4 0 92 0 0 0 ", 1},
        {"0 91 0 ", 0},  // an incomplete message shows nothing yet
        {"@1,2", 0},
        {"@bad ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        DotFixture f;
        f.receive(c.bytes);
        EXPECT_EQ(f.display.refreshes, c.refreshes);
    }

    std::string burst;
    // The first angle runs through 80 to 99, so 1000 painting messages reach only 20 different
    // tips. The dot tokens lie at height 9, far from those tips, so all 1000 are new.
    for (int i = 0; i < 1000; ++i) burst += "0 " + std::to_string(80 + i % 20) + " 5 5 1 @" + std::to_string(i) + ",9 ";
    DotFixture f;
    f.receive(burst);
    EXPECT_EQ(f.display.refreshes, 1);
    const std::string text = f.console.text();
    // "Bytes received", the echo, two lines per message, 20 new dots from
    // the painting field, and one count of the 1000 dot tokens.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 2 * 1000 + 20 + 1);
}

TEST(DotTokens, EachMessageRunsTheKinematicsOnce) {
    DotFixture f;
    f.mirror.kinematics = counted_kinematics;
    kinematics_runs = 0;
    f.receive("0 91 0 0 0 0 92 10 20 1 0 93.5 -1 1e-05 1 ");
    EXPECT_EQ(kinematics_runs, 3);

    // The pose is the kinematics' own: the same points as a fresh computation.
    Arm fresh = make_start_arm();
    // The values of the last message. The comparison below can be exact because the same function
    // runs on the same inputs; an extra or missing step in the mirror would show even in the last
    // bit.
    fresh.links[1].params.angle = 93.5;
    fresh.links[2].params.angle = -1;
    fresh.links[3].params.angle = 1e-05;
    forward_kinematics(fresh);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(f.session.arm.links[i].start.x, fresh.links[i].start.x);
        EXPECT_EQ(f.session.arm.links[i].end.y, fresh.links[i].end.y);
    }
}

TEST(DotTokens, TheRecordingHearsMessagesAndNewDotsInStreamOrder) {
    DotFixture f;
    std::string many;
    // 266 dots at height 0, none equal to the others in the stream. With 3,3 before them, 267 wait
    // for the next message: a full group of 256 and then the remaining 11.
    for (std::size_t i = 0; i < kMostDotsPerLine + 10; ++i) many += "@" + std::to_string(i) + ",0 ";
    f.receive("@1,1 @2,2 @1,1 0 91 0 0 0 @3,3 " + many + "0 92 0 0 0 @4,4 ");
    // Waiting dots are handed over before the message that follows them, which keeps the stream's
    // order. The repeated 1,1 is not new, so the first group has two dots. The messages here leave
    // painting at 0 and add none themselves.
    EXPECT_EQ(f.recorded, (std::vector<std::string>{"d:2", "m:0 91 0 0 0 ", "d:256", "d:11", "m:0 92 0 0 0 ", "d:1"}));
}

TEST(DotTokens, ForgettingThePictureStartsAfresh) {
    DotFixture f;
    // Ends inside a second message, so two fields are pending when the picture is forgotten.
    f.receive("@1,1 0 92 10 20 1 0 93");
    forget_picture(f.mirror);
    EXPECT_EQ(f.session.paint_trail.size(), 0u);
    EXPECT_EQ(f.session.arm.links[1].params.angle, 90);
    EXPECT_EQ(f.session.arm.tip().y, make_start_arm().links[1].params.length + 175);
    EXPECT_EQ(f.mirror.reassembly.pending_size(), 0u);
    f.console.clear();
    // With "0 93" still pending, these three fields would complete a message and print a line.
    // After forgetting they are the first three of a new one, which "7 x " below completes; the
    // unreadable x prints as 0.
    f.receive(" 0 0 0 ");  // the rest of the old stream's message is a new start
    EXPECT_EQ(f.console.text().find("Double test"), std::string::npos);
    f.receive("7 x ");  // an unreadable joint 1: the values are those of a new client
    EXPECT_NE(f.console.text().find("Double test: 0 0 0 7 0\n"), std::string::npos) << f.console.text();
}

namespace {

std::string rectangle_text(const CanvasObstacle& o) {
    return std::to_string(o.left) + "," + std::to_string(o.top) + "," + std::to_string(o.right) + "," +
           std::to_string(o.bottom);
}

std::vector<std::string> obstacles_of(const ArmSession& session) {
    std::vector<std::string> out;
    for (const CanvasObstacle& o : session.obstacles) out.push_back(rectangle_text(o));
    return out;
}

// Every token the reassembly hands on, in order ("m:", "d:", "o:", "clear",
// "?:"), from the stream cut in two at every place: each cut must give what
// the whole stream gives, which is returned.
std::vector<std::string> cut_at_every_split(const std::string& stream) {
    std::vector<std::string> whole;
    // Both ends are included: there one part is empty, and feeding no bytes must change nothing.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        MessageReassembly reassembly;
        std::vector<std::string> out;
        for (const std::string& part : {stream.substr(0, split), stream.substr(split)})
            reassembly.feed(
                part.data(),
                static_cast<int>(part.size()),
                [&](std::string_view m) { out.push_back("m:" + std::string(m)); },
                [&](CanvasPoint d) { out.push_back("d:" + dot_text(d)); },
                [&](const CanvasObstacle& o) { out.push_back("o:" + rectangle_text(o)); },
                [&] { out.push_back("clear"); },
                [&](const std::string& reason) { out.push_back("?:" + reason); });
        // The first round has an empty first part, so its result is that of the undivided stream
        // and serves as the measure for the others.
        if (split == 0) whole = out;
        EXPECT_EQ(out, whole) << "split at " << split;
        // One mismatch is enough; going on would repeat the failure for many splits.
        if (out != whole) break;
    }
    return whole;
}

}  // namespace

// An obstacle needs a width: "!5,5,5,9" has equal left and right edges and is dropped, as is the
// token of 71 characters. Negative and very large edges are kept, since nothing is cut to the
// canvas at this stage. "!7" is the third field of a message and stays there.
TEST(ObstacleTokens, AreCutAtMessageBoundariesAndBadOnesAreDropped) {
    const std::string stream = "!1,2,30,40 !5,5,5,9 @3,4 0 91 !7 0 0 " + std::string("!") + std::string(70, '1') +
                               " !-9,-9,2147483647,0 0 1 2 3 0 ";
    const std::vector<std::string> whole = cut_at_every_split(stream);
    EXPECT_EQ(
        whole,
        (std::vector<std::string>{"o:1,2,30,40", "d:3,4", "m:0 91 !7 0 0 ", "o:-9,-9,2147483647,0", "m:0 1 2 3 0 "}));
}

// Obstacles arrive as a complete set, not as changes: the first token of a new run discards the
// old set and the following ones add to it. Here a run ends when another kind of token comes
// between.
TEST(ObstacleTokens, ARunReplacesTheObstaclesAndANewConnectionForgetsThem) {
    DotFixture f;
    f.receive("!1,1,20,20 !30,30,60,40 @5,5 0 91 0 0 0 ");
    EXPECT_EQ(obstacles_of(f.session), (std::vector<std::string>{"1,1,20,20", "30,30,60,40"}));
    EXPECT_NE(f.console.text().find("Obstacles: 2\n"), std::string::npos) << f.console.text();
    EXPECT_EQ(f.session.paint_trail.size(), 1u);

    // A run cut across receives is still one run.
    f.receive("!100,100,");
    f.receive("200,200 ");
    f.receive("!7,7,9,9 ");
    // The end of a receive does not end a run: had it done so, 7,7,9,9 would have replaced the
    // rectangle before it.
    EXPECT_EQ(obstacles_of(f.session), (std::vector<std::string>{"100,100,200,200", "7,7,9,9"}));

    // Only obstacle tokens in a receive: still refreshed once.
    f.display.refreshes = 0;
    f.receive("0 92 0 0 0 !1,2,3,4 ");
    EXPECT_EQ(obstacles_of(f.session), (std::vector<std::string>{"1,2,3,4"}));
    EXPECT_EQ(f.display.refreshes, 1);
    f.display.refreshes = 0;
    f.receive("!1,2,3,4 ");
    EXPECT_EQ(f.display.refreshes, 1);

    forget_picture(f.mirror);
    EXPECT_TRUE(f.session.obstacles.empty());
    // The last token before forgetting was an obstacle too, yet this one starts a new set.
    f.receive("!8,8,9,9 ");
    EXPECT_EQ(obstacles_of(f.session), (std::vector<std::string>{"8,8,9,9"}));
    EXPECT_EQ(f.recorded, (std::vector<std::string>{"d:1", "m:0 91 0 0 0 ", "m:0 92 0 0 0 "}))
        << "a recording carries no obstacles";
}

// Only the exact word counts, in lowercase and with nothing after it. The near misses and the
// overlong token are dropped, and "#clear" as the second field of a message remains a field.
TEST(ClearTokens, AreCutAtMessageBoundariesOnlyWhateverTheSplit) {
    const std::string stream = "@1,1 #clear 0 #clear 0 0 0 #clearx #Clear @2,2 #" + std::string(70, 'c') + " #clear ";
    const std::vector<std::string> whole = cut_at_every_split(stream);
    EXPECT_EQ(whole, (std::vector<std::string>{"d:1,1", "clear", "m:0 #clear 0 0 0 ", "d:2,2", "clear"}));
}

TEST(ClearTokens, EmptyThePictureInStreamOrderAndTheRecordingHearsIt) {
    DotFixture f;
    // Put in directly rather than by a token, so that the stream below contains only what a clear
    // might affect.
    f.session.obstacles.push_back({1, 1, 20, 20, 0});
    f.display.refreshes = 0;
    // The clear removes 1,1, 2,2 and the dot painted by the first message. 3,3 comes later and
    // stays, and the second message does not paint. Applying the clear before or after the whole
    // receive would give a different trail.
    f.receive("@1,1 @2,2 0 91 0 0 1 #clear @3,3 0 92 0 0 0 ");
    EXPECT_EQ(f.session.paint_trail.dots(), (std::vector<CanvasPoint>{{3, 3}})) << "the dots after the clear";
    EXPECT_EQ(f.display.refreshes, 1);
    EXPECT_EQ(f.session.obstacles.size(), 1u) << "obstacles are not part of the picture's dots";
    EXPECT_EQ(f.session.arm.links[1].params.angle, 92);
    EXPECT_NE(f.console.text().find("Picture cleared\n"), std::string::npos);
    EXPECT_EQ(f.recorded, (std::vector<std::string>{"d:2", "m:0 91 0 0 1 ", "clear", "d:1", "m:0 92 0 0 0 "}));

    // A clear alone in a receive is applied and refreshed too; the dots it
    // removed may come again.
    f.display.refreshes = 0;
    f.receive("#clear ");
    EXPECT_EQ(f.session.paint_trail.size(), 0u);
    EXPECT_EQ(f.display.refreshes, 1);
    // Clearing must also forget which dots were seen; otherwise 3,3 would be taken for a repeat
    // and never drawn again.
    f.receive("@3,3 ");
    EXPECT_EQ(f.session.paint_trail.size(), 1u);
}
