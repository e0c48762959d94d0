// Fuzzes the client's receive path with arbitrary bytes in arbitrary pieces:
// no crash, no sanitizer report, a bounded incomplete message, and the same
// messages and dot tokens whatever the pieces. Every complete message is
// applied to the client's arm and pictured as the canvas would draw it: the
// arm stays drawable and inside the canvas around joint 1, and writing it as a
// message and reading that back describes the same tip. Every dot in the
// picture came from a message's tip (near joint 1) or from a dot token.
//
// Input: a sequence of (length byte, that many bytes) pieces; a length byte of
// 0 stands for a piece of 512 bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/arm_picture.h"
#include "client/mirror_loop.h"
#include "platform/console.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// No link is longer than the arm: every pixel lies within its reach of joint 1
// (plus the brush's radius).
bool near_joint_1(int x, int y) {
    constexpr int kReach = 150 + 100 + 75 + 11;
    return x >= kJointWindowX - kReach && x <= kJointWindowX + kReach && y >= kJointWindowY - kReach &&
           y <= kJointWindowY + kReach;
}

// Stands in for the window: every refresh pictures the arm as the canvas draws
// it and checks what it would show.
class PicturingDisplay final : public DisplayRefresh {
public:
    const ArmSession* session = nullptr;  // set once the session exists

    void refresh() override {
        if (!session) return;
        const Arm& arm = session->arm;
        check(arm_is_drawable(arm));
        const ArmPicture picture = picture_arm(arm, session->painting);
        for (const PixelLine& line : picture.links)
            check(near_joint_1(line.x1, line.y1) && near_joint_1(line.x2, line.y2));
        for (const PixelDisc& disc : picture.joints) check(near_joint_1(disc.corner.x, disc.corner.y));
        check(near_joint_1(picture.brush.corner.x, picture.brush.corner.y));

        // The client's pose, written as the server would write it and read
        // back (once per pose).
        const double pose[] = {arm.links[1].params.angle, arm.links[2].params.angle, arm.links[3].params.angle};
        if (checked_once_ && pose[0] == checked_[0] && pose[1] == checked_[1] && pose[2] == checked_[2]) return;
        checked_once_ = true;
        std::copy(pose, pose + 3, checked_);
        const std::string text = format_joint_state(arm, false);
        MirrorValues again;
        parse_joint_state(text.data(), static_cast<int>(text.size()), again);
        Arm echo = make_start_arm();
        echo.links[1].params.angle = again.joint_1;
        echo.links[2].params.angle = again.joint_2;
        echo.links[3].params.angle = again.joint_3;
        forward_kinematics(echo);
        check(std::hypot(echo.tip().x - arm.tip().x, echo.tip().y - arm.tip().y) <= 0.01);
    }

private:
    bool checked_once_ = false;
    double checked_[3] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces;
    std::string stream;
    for (size_t at = 0; at < size;) {
        size_t length = data[at++];
        if (length == 0) length = 512;
        if (length > size - at) length = size - at;
        if (length == 0) break;
        pieces.emplace_back(reinterpret_cast<const char*>(data + at), length);
        stream += pieces.back();
        at += length;
    }

    // The whole program path: echo, reassembly, parsing, the arm and the trail.
    SilentConsole console;
    PicturingDisplay display;
    ArmSession session(console, display);
    display.session = &session;
    ClientMirror mirror(session);
    for (const std::string& piece : pieces) {
        check(handle_receive(mirror, piece.data(), static_cast<int>(piece.size())));
        check(mirror.reassembly.pending_size() <= MessageReassembly::kMostPending);
    }

    // The pieces do not change which messages and dots come out.
    MessageReassembly by_pieces, whole;
    std::vector<std::string> from_pieces, from_whole;
    std::vector<CanvasPoint> dots_from_pieces, dots_from_whole;
    for (const std::string& piece : pieces)
        by_pieces.feed(
            piece.data(),
            static_cast<int>(piece.size()),
            [&](std::string_view m) { from_pieces.emplace_back(m); },
            [&](CanvasPoint d) { dots_from_pieces.push_back(d); },
            {},
            [&] { dots_from_pieces.clear(); });
    // A clear token empties the picture: the dots kept are those since the last.
    whole.feed(
        stream.data(),
        static_cast<int>(stream.size()),
        [&](std::string_view m) { from_whole.emplace_back(m); },
        [&](CanvasPoint d) { dots_from_whole.push_back(d); },
        {},
        [&] { dots_from_whole.clear(); });
    check(from_pieces == from_whole);
    check(dots_from_pieces == dots_from_whole);
    for (CanvasPoint dot : session.paint_trail.dots())
        check(near_joint_1(dot.x, dot.y) ||
              std::find(dots_from_whole.begin(), dots_from_whole.end(), dot) != dots_from_whole.end());
    for (CanvasPoint dot : dots_from_whole) check(session.paint_trail.contains(dot));
    for (const std::string& m : from_whole) {
        check(!m.empty() && m.back() == ' ');
        check(m.size() <= MessageReassembly::kFieldsPerMessage * (MessageReassembly::kLongestField + 1));
    }
    check(by_pieces.pending_size() == whole.pending_size());

    // The arm shows exactly the values the client keeps.
    if (!from_whole.empty()) {
        check(session.arm.links[1].params.angle == mirror.mirror_values.joint_1);
        check(session.arm.links[2].params.angle == mirror.mirror_values.joint_2);
        check(session.arm.links[3].params.angle == mirror.mirror_values.joint_3);
    }
    return 0;
}
