/*
 * Checks the text line that carries an arm's pose, five fields each followed by a space: the base,
 * three joint angles and the painting flag. One group of tests fixes the text that
 * format_joint_state writes, including how it reduces wound-up angles. Another feeds texts to
 * parse_joint_state, which updates a MirrorValues in place and leaves alone what it could not
 * read. The far-wound test joins both ends and compares the arm tips, and the last test holds
 * format_mirror_values to the output of a default stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "wire/joint_state_message.h"

namespace {

// Sets only the angles: call forward_kinematics before using the tip.
Arm arm_with(double j1, double j2, double j3) {
    Arm arm = make_start_arm();
    arm.links[1].params.angle = j1;
    arm.links[2].params.angle = j2;
    arm.links[3].params.angle = j3;
    return arm;
}

// The values in before show through wherever the text gives no readable field.
MirrorValues parsed(const std::string& text, MirrorValues before = {}) {
    parse_joint_state(text.data(), static_cast<int>(text.size()), before);
    return before;
}

// Exact comparison works because the reader and the compiler turn the same decimal digits into the
// same double.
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
        {arm_with(180, -45, 0), false, "0 180 -45 0 0 "},
        {arm_with(123.4567891, 0, -0.5), false, "0 123.457 0 -0.5 0 "},
        {arm_with(90, 0.0000123456789, -1.5e-10), false, "0 90 1.23457e-05 -1.5e-10 0 "},
        {arm_with(0, 0, 0), false, "0 0 0 0 0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(format_joint_state(c.arm, c.painting), c.text);
}

TEST(JointStateMessage, AnglesTravelReducedToAHalfTurnEitherWay) {
    const struct {
        const char* what;
        double angle;
        const char* text;
    } cases[] = {
        {"in range: as before", 180, "180"},
        {"in range: as before", -179.5, "-179.5"},
        {"in range: as before", -0.0, "-0"},
        {"in range: as before, even where six digits round it", -179.9999, "-180"},
        {"just in range", std::nextafter(-180.0, 0.0), "-180"},
        {"a turn and a quarter", 450, "90"},
        {"the half turn from below", -180, "180"},
        {"a turn and a half", 540, "180"},
        {"a turn and a half back", -540, "180"},
        {"just past the half turn", 180.5, "-179.5"},
        {"just past the half turn back", -180.5, "179.5"},
        {"a turn and a bit", 360.5, "0.5"},
        // The kinematics' full turn is 360.00000041 degrees (degrees become
        // radians with 3.14159265): a plain 360 is that much short of one.
        {"a plain turn", 360, "-4.1136e-07"},
        {"a plain turn back", -360, "4.1136e-07"},
        {"wound by a long session", 118505, "64.9999"},
        {"wound by a billion degrees", 1e9, "-81.1427"},
        {"too large for radians: left as it is", 1e308, "1e+308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + std::to_string(c.angle));
        const std::string field = std::string(c.text) + " ";
        // All three joints get the same angle, so a joint that is not reduced like the others
        // shows up.
        EXPECT_EQ(format_joint_state(arm_with(c.angle, c.angle, c.angle), true), "0 " + field + field + field + "1 ");
    }
}

// Formats the server's pose, reads it back into a second arm and compares where the two tips land,
// so an error in the reduction shows as a distance.
TEST(JointStateMessage, FarWoundArmArrivesWhereTheServersIs) {
    // Six digits of 118505 are whole degrees; six digits of the reduced angle
    // are thousandths. Reducing by plain 360s would miss by 3.5 px at 1e9.
    const double poses[][3] = {
        {450.25, 118505.123, -3960.7},
        {-7e4, 1.3e7, 4.2e5},
        {123456789.5, 1e9, -1e8},
        {-180, 540, -540},
        {1e300, -5.8e303, 3e307},
    };
    for (const auto& pose : poses) {
        Arm server = arm_with(pose[0], pose[1], pose[2]);
        forward_kinematics(server);
        const MirrorValues v = parsed(format_joint_state(server, false));
        Arm client = arm_with(v.joint_1, v.joint_2, v.joint_3);
        forward_kinematics(client);
        SCOPED_TRACE(format_joint_state(server, false));
        EXPECT_NEAR(client.tip().x, server.tip().x, 0.005);
        EXPECT_NEAR(client.tip().y, server.tip().y, 0.005);
        for (double angle : {v.joint_1, v.joint_2, v.joint_3}) {
            EXPECT_GT(angle, -180);
            EXPECT_LE(angle, 180);
        }
    }
}

TEST(JointStateMessage, StartPoseIsElevenBytesWithTrailingSpace) {
    const std::string text = format_joint_state(make_start_arm(), false);
    EXPECT_EQ(text, std::string("\x30\x20\x39\x30\x20\x30\x20\x30\x20\x30\x20", 11));
}

TEST(JointStateMessage, ValuesTravelToSixSignificantDigits) {
    const Arm arm = arm_with(123.4567891, 0.0000123456789, -98.7654321);
    const MirrorValues v = parsed(format_joint_state(arm, true));
    expect_values(v, 0, 123.457, 1.23457e-05, -98.7654, 1);
}

// Fields are read from left to right, and the first unreadable one stops the reading; it and all
// later ones keep their earlier values. In "0 12abc 5 5 0 " the 12 is stored, then abc stands
// where joint 2 should be, so 10, 20 and 1 stay. A number too large for a double counts as
// unreadable and is not stored as infinity.
TEST(JointStateMessage, ReaderKeepsWhatItCannotRead) {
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
        expect_values(
            v, c.expected.base, c.expected.joint_1, c.expected.joint_2, c.expected.joint_3, c.expected.painting);
    }
}

TEST(JointStateMessage, ReaderStopsAtTheGivenByteCount) {
    // The buffer goes on with digits that must not be read.
    const char buffer[] = "0 91 0 0 1 5";
    MirrorValues v{1, 2, 3, 4, 7};
    // Four fields fit in the 9 bytes, so painting keeps its 7.
    parse_joint_state(buffer, 9, v);  // "0 91 0 0 "
    expect_values(v, 0, 91, 0, 0, 7);

    MirrorValues w{1, 2, 3, 4, 7};
    // The cut falls inside 91, and the 9 that is left is taken as a whole number.
    parse_joint_state(buffer, 3, w);  // "0 9"
    expect_values(w, 0, 9, 3, 4, 7);
}

// The values sit around the points where the default format changes: 123456 stays plain but
// 1234567 becomes 1.23457e+06, and 0.0001 stays plain but 1e-05 does not.
TEST(MirrorValuesLine, ReadsAsADefaultFormattedStreamWritesIt) {
    for (double value : {0.0,
                         -0.0,
                         90.0,
                         91.5,
                         -45.0,
                         123456.0,
                         1234567.0,
                         1.23456789e-05,
                         0.0001,
                         1e-05,
                         1e+308,
                         -1.7976931348623157e308,
                         4.9e-324,
                         89.99999999999997,
                         999999.5,
                         -179.9995}) {
        std::ostringstream expected;
        // Unlike the wire text, this line has no space after the last field. The negated third
        // value tests the sign, that of zero included.
        expected << value << ' ' << value << ' ' << -value << ' ' << value << ' ' << 7;
        EXPECT_EQ(format_mirror_values({value, value, -value, value, 7}), expected.str()) << value;
    }
}
