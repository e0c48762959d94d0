/*
 * Checks the text forms of the viewer stream in both directions: joint states, dot, obstacle,
 * refusal and clear tokens, and the hello that opens a connection. The writers end a token with a
 * space, while the parsers are given the token without it, so whoever splits the stream must take
 * the space off first. Tables of good and bad input fix the exact grammar, and a rejected token
 * shows as an empty optional, or as false for the clear token.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "wire/joint_state_message.h"
#include "wire/viewer_stream.h"

namespace {

// Compares doubles by their stored bits, because == would let 0.0 pass for -0.0. The memcpy reads
// those bits without breaking the aliasing rules.
uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

TEST(ExactJointState, WholeDegreesReadAsTheOldMessage) {
    Arm arm = make_start_arm();
    EXPECT_EQ(format_exact_joint_state(arm, false), "0 90 0 0 0 ");
    // links[1] to links[3] supply the second to fourth fields, and the flag passed in becomes the
    // fifth, 0 or 1.
    arm.links[1].params.angle = 91.5;
    arm.links[3].params.angle = 450;  // not reduced
    EXPECT_EQ(format_exact_joint_state(arm, true), "0 91.5 0 450 1 ");
}

TEST(ExactJointState, EveryAngleReadsBackBitForBit) {
    // The fixed seed gives the same angles on each run of a build, so a failure can be repeated.
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> angle(-1e4, 1e4);
    for (int i = 0; i < 20000; ++i) {
        Arm arm = make_start_arm();
        // Dividing by 1 to 7 in turn gives many values with no short decimal form, which would not
        // survive a writer that rounds to a few digits.
        for (int j = 1; j <= 3; ++j) arm.links[j].params.angle = angle(random) / (i % 7 + 1);
        if (i % 5 == 0) arm.links[2].params.angle = 1e-300 * angle(random);  // tiny, exponent form
        const std::string text = format_exact_joint_state(arm, i % 2);
        MirrorValues read;
        parse_joint_state(text.data(), static_cast<int>(text.size()), read);
        // ASSERT ends the test at the first mismatch, which keeps one fault from printing
        // thousands of messages.
        ASSERT_EQ(bits(read.joint_1), bits(arm.links[1].params.angle)) << text;
        ASSERT_EQ(bits(read.joint_2), bits(arm.links[2].params.angle)) << text;
        ASSERT_EQ(bits(read.joint_3), bits(arm.links[3].params.angle)) << text;
        ASSERT_EQ(read.painting, i % 2) << text;
    }
}

TEST(DotToken, WrittenAndRead) {
    EXPECT_EQ(format_dot_token({470, 140}), "@470,140 ");
    EXPECT_EQ(format_dot_token({-5, INT32_MIN}), "@-5,-2147483648 ");
    // Both numbers must be present, with at most ten digits and no plus sign. The length rule
    // counts leading zeros, so eleven digits are refused even though their value is 1.
    const struct {
        const char* token;
        bool good;
        CanvasPoint dot;
    } cases[] = {
        {"@470,140", true, {470, 140}},
        {"@-5,0", true, {-5, 0}},
        {"@2147483647,-2147483648", true, {INT32_MAX, INT32_MIN}},
        {"@2147483648,0", false, {}},   // past 32 bits
        {"@00000000001,1", false, {}},  // eleven digits
        {"@1,", false, {}},
        {"@,1", false, {}},
        {"@1;2", false, {}},
        {"@1,2,3", false, {}},
        {"@+1,2", false, {}},
        {"@1.5,2", false, {}},
        {"470,140", false, {}},
        {"@", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<CanvasPoint> dot = parse_dot_token(c.token);
        EXPECT_EQ(dot.has_value(), c.good) << c.token;
        // An empty optional must not be dereferenced, and a token accepted by mistake has no
        // expected dot to compare with.
        if (dot && c.good) {
            EXPECT_EQ(*dot, c.dot) << c.token;
        }
    }
}

TEST(Hello, Verdicts) {
    using V = HelloVerdict;
    // Input is incomplete while more bytes could still make it a valid hello, and refused once
    // none could. So "tintlimb hel" waits, but "GET /" fails at once.
    const struct {
        // A std::string keeps the zero byte in the nine-byte case; a plain C string would end at
        // "tint", which is merely incomplete.
        std::string bytes;
        V verdict;
    } cases[] = {
        {"tintlimb hello 2\n", V::accepted},
        {"tintlimb hello 3 colour\n", V::accepted},  // later versions and words are welcome
        {"", V::incomplete},
        {"t", V::incomplete},
        {"tintlimb hel", V::incomplete},
        {"tintlimb hello 2", V::incomplete},
        {"tintlimb hello 1\n", V::refused},
        {"tintlimb hello\n", V::refused},
        {"tintlimb hello \n", V::refused},
        {"tintlimb hello x\n", V::refused},
        {"tintlimb hello 2\r\n", V::refused},
        {"tintlimb hello 2\nX", V::refused},  // nothing may follow
        {"GET / HTTP/1.1\r\n", V::refused},
        {"0 90 0 0 0 ", V::refused},
        {std::string("tint\0limb", 9), V::refused},
        {"tintlimb hello 2" + std::string(300, ' '), V::refused},  // too long, no line feed
        {"tintlimb hello 2" + std::string(300, ' ') + "\n", V::refused},
    };
    // 256 is the length limit handed in. The padded cases have 316 and 317 bytes, so they are
    // refused with or without a line feed.
    for (const auto& c : cases) EXPECT_EQ(judge_hello(c.bytes, 256), c.verdict) << c.bytes;
    EXPECT_EQ(judge_hello(std::string(kViewerHello), 256), V::accepted);
}

TEST(ObstacleToken, WrittenAndRead) {
    std::string text;
    // The fifth value, 7, does not appear in the text: only the four edges are sent.
    append_obstacle_token(text, {10, 20, 110, 80, 7});
    append_obstacle_token(text, {INT32_MIN, -5, INT32_MAX, 0, 0});
    EXPECT_EQ(text, "!10,20,110,80 !-2147483648,-5,2147483647,0 ");
    // The longest token has four numbers of 11 characters, three commas, the ! and the space, 49
    // in all.
    EXPECT_EQ(std::string("!-2147483648,-2147483648,-2147483648,-2147483648 ").size(), kLongestObstacleToken);
    const struct {
        const char* token;
        bool good;
        CanvasObstacle obstacle;
    } cases[] = {
        {"!10,20,110,80", true, {10, 20, 110, 80, 0}},
        {"!-2147483648,-1,2147483647,0", true, {INT32_MIN, -1, INT32_MAX, 0, 0}},
        {"!0,0,1,1", true, {0, 0, 1, 1, 0}},
        {"!5,0,5,10", false, {}},  // empty: left must be below right
        {"!0,9,10,3", false, {}},  // inverted
        {"!0,0,2147483648,1", false, {}},
        {"!0,0,10", false, {}},
        {"!0,0,10,10,", false, {}},
        {"!0,0,10,10,4", false, {}},
        {"!0,,10,10", false, {}},
        {"!0,0,+10,10", false, {}},
        {"!0,0,1e1,10", false, {}},
        {"@0,0,10,10", false, {}},
        {"0,0,10,10", false, {}},
        {"!", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<CanvasObstacle> obstacle = parse_obstacle_token(c.token);
        EXPECT_EQ(obstacle.has_value(), c.good) << c.token;
        if (obstacle && c.good) {
            EXPECT_TRUE(same_rectangle(*obstacle, c.obstacle)) << c.token;
            // The token carries no line, so the parser must leave it at 0.
            EXPECT_EQ(obstacle->line, 0) << c.token;
        }
    }
}

TEST(RefusalToken, WrittenAndRead) {
    EXPECT_EQ(format_refusal_token(kRefusedFull), "?full ");
    // The length limit is inclusive: a reason of exactly kLongestRefusalReason letters is read,
    // one letter more is not. Capitals, commas and spaces are refused too.
    const struct {
        std::string token;
        std::optional<std::string> reason;
    } cases[] = {
        {"?full", "full"},
        {"?address", "address"},  // a reason this side has no text for is still read
        {"?" + std::string(kLongestRefusalReason, 'a'), std::string(kLongestRefusalReason, 'a')},
        {"?" + std::string(kLongestRefusalReason + 1, 'a'), std::nullopt},
        {"?", std::nullopt},
        {"?Full", std::nullopt},
        {"?full,1", std::nullopt},
        {"?fu ll", std::nullopt},
        {"full", std::nullopt},
        {"@full", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_refusal_token(c.token), c.reason) << c.token;
}

TEST(Hello, TheVersionOfAnAcceptedHello) {
    // Spells out the hello this side sends, so a change of its version has to be made here as
    // well.
    EXPECT_EQ(kViewerHello, "tintlimb hello 4\n");
    EXPECT_EQ(hello_version(kViewerHello), 4);
    EXPECT_EQ(hello_version("tintlimb hello 2\n"), 2);
    EXPECT_EQ(hello_version("tintlimb hello 17 colour\n"), 17);
    EXPECT_EQ(hello_version("tintlimb hello 999999999\n"), 999999999);
}

// The constant includes the closing space but the check expects the word without it, so "#clear "
// with its space is refused.
TEST(ClearToken, OnlyTheExactWordClears) {
    EXPECT_EQ(kClearToken, "#clear ");
    const struct {
        const char* token;
        bool clears;
    } cases[] = {
        {"#clear", true},
        {"#clear ", false},
        {"#Clear", false},
        {"#clea", false},
        {"#clearx", false},
        {"clear", false},
        {"#", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_clear_token(c.token), c.clears) << '"' << c.token << '"';
}
