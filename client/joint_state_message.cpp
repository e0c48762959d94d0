#include "client/joint_state_message.h"

#include <istream>
#include <locale>
#include <sstream>
#include <streambuf>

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

std::string format_joint_state(const Arm& arm, bool painting) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    for (const Link& link : arm.links) text << link.params.angle << ' ';
    text << (painting ? '1' : '0') << ' ';
    return text.str();
}

void parse_joint_state(const char* bytes, int count, MirrorValues& mirror_values) {
    ByteSpan span(bytes, count);
    std::istream in(&span);
    in.imbue(std::locale::classic());

    // Each field goes through a temporary: a failed extraction stores 0 (or the
    // largest value on overflow), and an unread field must keep its old value.
    double* const reals[] = {&mirror_values.base, &mirror_values.joint_1, &mirror_values.joint_2,
                             &mirror_values.joint_3};
    for (double* field : reals) {
        double value;
        if (!(in >> value)) return;
        *field = value;
    }
    int painting;
    if (in >> painting) mirror_values.painting = painting;
}

std::string format_mirror_values(const MirrorValues& mirror_values) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << mirror_values.base << ' ' << mirror_values.joint_1 << ' ' << mirror_values.joint_2 << ' '
         << mirror_values.joint_3 << ' ' << mirror_values.painting;
    return text.str();
}
