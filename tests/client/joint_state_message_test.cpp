/*
 * Pins the text form of a joint state from both ends. Arms with chosen angles go through
 * format_joint_state and the exact text is compared; texts go through parse_joint_state over
 * values already held, so a test can tell a field that was read from one left alone. One test
 * chains both directions to show how much precision survives. The field order is base, three
 * joints, painting, each followed by a space.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/joint_state_message.h"

namespace {

// Angles are set without running forward_kinematics, so the arm's points are stale; the message
// text carries angles, not points.
Arm arm_with(double j1, double j2, double j3) {
    Arm arm = make_start_arm();
    arm.links[1].params.angle = j1;
    arm.links[2].params.angle = j2;
    arm.links[3].params.angle = j3;
    return arm;
}

// Takes the earlier values by copy, so the caller's set survives and can be reused for the next
// case.
MirrorValues parsed(const std::string& text, MirrorValues before = {}) {
    parse_joint_state(text.data(), static_cast<int>(text.size()), before);
    return before;
}

void expect_values(const MirrorValues& v, double base, double j1, double j2, double j3, int painting) {
    EXPECT_EQ(v.base, base);
    EXPECT_EQ(v.joint_1, j1);
    EXPECT_EQ(v.joint_2, j2);
    EXPECT_EQ(v.joint_3, j3);
    EXPECT_EQ(v.painting, painting);
}

}  // namespace

TEST(JointStateMessage, TextOfAPose) {
    const struct {
        Arm arm;
        bool painting;
        std::string text;
    } cases[] = {
        {make_start_arm(), false, "0 90 0 0 0 "},
        {arm_with(91.5, 0, 0), true, "0 91.5 0 0 1 "},
        {arm_with(450, -45, 0), false, "0 450 -45 0 0 "},
        {arm_with(123.4567891, 0, -0.5), false, "0 123.457 0 -0.5 0 "},
        {arm_with(90, 0.0000123456789, 1234567.0), false, "0 90 1.23457e-05 1.23457e+06 0 "},
        {arm_with(0, 0, 0), false, "0 0 0 0 0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(format_joint_state(c.arm, c.painting), c.text);
}

TEST(JointStateMessage, StartPoseIsElevenBytesWithTrailingSpace) {
    const std::string text = format_joint_state(make_start_arm(), false);
    EXPECT_EQ(text, std::string("\x30\x20\x39\x30\x20\x30\x20\x30\x20\x30\x20", 11));
}

TEST(JointStateMessage, ValuesTravelToSixSignificantDigits) {
    const Arm arm = arm_with(123.4567891, 0.0000123456789, -98765.4321);
    const MirrorValues v = parsed(format_joint_state(arm, true));
    expect_values(v, 0, 123.457, 1.23457e-05, -98765.4, 1);
}

TEST(JointStateMessage, ReaderKeepsWhatItCannotRead) {
    // These are the values a field falls back to. Reading stops at the first field that fails: "0
    // 12abc 5 5 0 " stores 12, fails on abc and leaves 10, 20 and 1.
    const MirrorValues earlier{0, 92, 10, 20, 1};
    const struct {
        const char* what;
        std::string text;
        MirrorValues expected;
    } cases[] = {
        {"two messages: only the first counts", "0 91 0 0 0 0 92 0 0 0 ", {0, 91, 0, 0, 0}},
        {"three fields only", "0 93 0", {0, 93, 0, 20, 1}},
        {"unreadable second field", "7 abc 5 5 0 ", {7, 92, 10, 20, 1}},
        {"number then letters: the letters stop the next field", "0 12abc 5 5 0 ", {0, 12, 10, 20, 1}},
        {"out of range", "0 1e999 5 5 0 ", {0, 92, 10, 20, 1}},
        {"only spaces", "   ", earlier},
        {"painting field of 2 is stored as is", "0 90 0 0 2 ", {0, 90, 0, 0, 2}},
        {"painting field read as an integer", "0 90 0 0 1.5 ", {0, 90, 0, 0, 1}},
        {"unreadable painting field", "0 90 0 0 x ", {0, 90, 0, 0, 1}},
        {"exponent form", "0 1.23457e-05 -45 450 0 ", {0, 1.23457e-05, -45, 450, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MirrorValues v = parsed(c.text, earlier);
        expect_values(v, c.expected.base, c.expected.joint_1, c.expected.joint_2, c.expected.joint_3,
                      c.expected.painting);
    }
}

TEST(JointStateMessage, ReaderStopsAtTheGivenByteCount) {
    // The buffer goes on with digits that must not be read.
    const char buffer[] = "0 91 0 0 1 5";
    MirrorValues v{1, 2, 3, 4, 7};
    parse_joint_state(buffer, 9, v);  // "0 91 0 0 "
    expect_values(v, 0, 91, 0, 0, 7);

    MirrorValues w{1, 2, 3, 4, 7};
    // The cut falls inside 91, so the reader takes the 9 as a whole number and keeps 3, 4 and 7.
    parse_joint_state(buffer, 3, w);  // "0 9"
    expect_values(w, 0, 9, 3, 4, 7);
}
