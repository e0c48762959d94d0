#include "wire/joint_state_message.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <locale>
#include <sstream>
#include <streambuf>

#include "arm/matrix.h"

namespace {

// A read-only stream buffer over the given bytes, so that extraction stops at
// their end and never sees what lies beyond them in the receive buffer.
class ByteSpan : public std::streambuf {
public:
    ByteSpan(const char* bytes, int count) {
        char* begin = const_cast<char*>(bytes);  // never written: no put area, no putback
        setg(begin, begin, begin + (count > 0 ? count : 0));
    }
};

}  // namespace

double angle_for_message(double degrees) {
    if (degrees > -180 && degrees <= 180) return degrees;

    // Degrees become radians with the shortened pi, so the kinematics repeat
    // every 360 * pi / 3.14159265 = 360.00000041 degrees, not every 360. Taking
    // n plain 360s off would turn the client's arm by n * 7.2e-9 rad against
    // the server's, and a reach winds joint 2 by about half a turn: 0.05 px at
    // the tip after 100,000 mixed moves. So the direction is taken from the
    // very sine and cosine the kinematics compute, whose reduction by 2 pi is
    // exact for any finite argument (a remainder by 2 pi in double drifts
    // once the angle is huge), and turned back into degrees.
    const double radians = degrees_to_radians(degrees);
    const double reduced = radians_to_degrees(std::atan2(std::sin(radians), std::cos(radians)));
    if (!std::isfinite(reduced)) return degrees;  // beyond any arm the kinematics can pose
    // The direction lies within half a kinematic turn of zero, up to
    // 180.0000002 degrees either way, and six significant digits write
    // anything from -179.9995 down as "-180", which reads back outside the
    // range. That close to the half turn, from either side, the message says
    // 180: no further from the arm than the six digits are anyway.
    if (reduced > 180 || reduced <= -179.9995) return 180;
    return reduced;
}

std::string format_joint_state(const Arm& arm, bool painting) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (const Link& link : arm.links) text << angle_for_message(link.params.angle) << ' ';
    text << (painting ? '1' : '0') << ' ';
    return text.str();
}

void parse_joint_state(const char* bytes, int count, MirrorValues& mirror_values) {
    ByteSpan span(bytes, count);
    std::istream in(&span);
    in.imbue(std::locale::classic());

    // Each field goes through a temporary: a failed extraction stores 0 (or the
    // largest value on overflow), and an unread field must keep its old value.
    double* const reals[] = {
        &mirror_values.base, &mirror_values.joint_1, &mirror_values.joint_2, &mirror_values.joint_3};
    for (double* field : reals) {
        double value;
        if (!(in >> value)) return;
        *field = value;
    }
    int painting;
    if (in >> painting) mirror_values.painting = painting;
}

namespace {

// As a default-formatted double of a text stream writes it (printf's %g: six
// significant digits), without building a stream: the client prints this for
// every message it applies.
void append_general(std::string& text, double value) {
    char buffer[32];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    text.append(buffer, written.ptr);
}

}  // namespace

std::string format_mirror_values(const MirrorValues& mirror_values) {
    std::string text;
    for (double value : {mirror_values.base, mirror_values.joint_1, mirror_values.joint_2, mirror_values.joint_3}) {
        append_general(text, value);
        text += ' ';
    }
    text += std::to_string(mirror_values.painting);
    return text;
}
