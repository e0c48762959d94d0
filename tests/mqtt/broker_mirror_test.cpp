// The client's side of a broker: its options, and stitched pieces applied to
// the mirror as a receive is.
#include "client/broker_mirror.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mqtt/feed_payload.h"
#include "tests/support/arm_fixture.h"

namespace {

const ProgramAbout kAbout{"tintlimb-client", "Usage: tintlimb-client [OPTION]... [HOST]\n"};

// What one command line gives. When ok is true and watch is empty, the client connects directly,
// without a broker; errors holds the text written for the user.
struct Watch {
    bool ok = false;
    std::optional<BrokerWatch> watch;
    int status = 0;
    std::string errors;
};

Watch read(std::vector<std::string> words) {
    static const std::vector<OptionSpec> known = {{"--port", true},
                                                  {"--reconnect", false},
                                                  {"--mqtt", true},
                                                  {"--name", true},
                                                  {"--record", true},
                                                  {"--mqtt-credentials", true}};
    std::vector<const char*> argv{"tintlimb-client"};
    // The pointers stay valid because words is the function's own copy and is not changed after
    // this loop.
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out, err;
    const CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data(), kAbout, known, 1, out, err);
    Watch result;
    result.ok = read_broker_watch(line, kAbout, err, result.watch, result.status);
    result.errors = err.str();
    return result;
}

TEST(BrokerWatch, MqttNeedsANameAndTakesNoServerOptions) {
    const Watch direct = read({"--port", "5", "localhost"});
    EXPECT_TRUE(direct.ok);
    EXPECT_FALSE(direct.watch);
    const Watch good = read({"--mqtt", "mqtt://hall:1884", "--name", "hall-1", "--record", "x.txt"});
    ASSERT_TRUE(good.ok && good.watch) << good.errors;
    EXPECT_EQ(good.watch->broker.port, 1884);
    EXPECT_EQ(good.watch->name, "hall-1");
    // Each row pairs a command line with a part of the message it must bring, so the wording
    // around that part is free. The name a+b holds a plus sign, which is a wildcard in MQTT topic
    // filters.
    for (const auto& [words, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--mqtt", "mqtt://hall"}, "--mqtt needs --name NAME"},
             {{"--name", "hall-1"}, "--name goes with --mqtt"},
             {{"--mqtt", "mqtt://hall", "--name", "a+b"}, "--name needs 1 to 64"},
             {{"--mqtt", "hall", "--name", "a"}, "--mqtt needs a URL"},
             {{"--mqtt", "mqtt://hall", "--name", "a", "localhost"}, "--mqtt takes no HOST"},
             {{"--mqtt", "mqtt://hall", "--name", "a", "--reconnect"}, "--reconnect does not go with --mqtt"},
         }) {
        const Watch w = read(words);
        EXPECT_FALSE(w.ok) << says;
        EXPECT_EQ(w.status, 2) << says;
        EXPECT_NE(w.errors.find(says), std::string::npos) << w.errors;
    }
}

// Bases are built before members, so the session from CapturedSession exists when mirror takes it.
struct MirrorFixture : ::testing::Test, CapturedSession {
    ClientMirror mirror{session};
};

// Each piece pairs a flag with tokens: true drops the old picture before the tokens apply, false
// carries on from it. The steps share one mirror, so their order matters.
TEST_F(MirrorFixture, ARestartForgetsThePictureAndTokensApplyAsAReceive) {
    apply_stitched(mirror, {{true, "!10,10,50,50 @100,100 @110,100 0 91 0 0 0 "}});
    EXPECT_EQ(session.obstacles.size(), 1u);
    EXPECT_EQ(session.paint_trail.size(), 2u);
    EXPECT_EQ(session.arm.links[1].params.angle, 91);
    // The same run further on: cleared and replaced, obstacles kept by their run.
    apply_stitched(mirror, {{false, "#clear !10,10,50,50 @200,200 0 92 0 0 0 "}, {false, "0 93 0 0 0 "}});
    // The two earlier dots went with the clear, leaving only the one at 200,200; the obstacle sent
    // again is not added twice.
    EXPECT_EQ(session.paint_trail.size(), 1u);
    EXPECT_EQ(session.obstacles.size(), 1u);
    EXPECT_EQ(session.arm.links[1].params.angle, 93);
    // A payload cut inside a message does not run into the next piece.
    apply_stitched(mirror, {{false, "0 94 0"}, {false, "0 95 0 0 0 "}});
    // Joined, the pieces would read 0 94 00 95 0 0 0 and give 94; the 95 shows that the cut
    // message was discarded and the next one read from its start.
    EXPECT_EQ(session.arm.links[1].params.angle, 95);
    // Another run: nothing of the old picture stays.
    apply_stitched(mirror, {{true, "0 90 0 0 0 "}});
    EXPECT_TRUE(session.obstacles.empty());
    EXPECT_EQ(session.paint_trail.size(), 0u);
}

}  // namespace
