// --quiet: which of the server's lines go on and which are dropped, and
// that without it every byte goes on as written.
#include <gtest/gtest.h>

#include <string>

#include "server/quiet_console.h"

namespace {

TEST(QuietConsole, DropsTheLinesOfEveryMoveAndKeepsThoseAboutPeople) {
    const struct {
        const char* text;
        bool dropped;
    } cases[] = {
        // Every move, step and send.
        {"rotate 1.000000 along 0 axis\n", true},
        {"rotate -0.000001 along 2 axis\n", true},
        {"added in drawing 0\n", true},
        {"pos : 475 300\n", true},
        {"Recieved 12.000000 90.000000\n", true},
        {"THes 1.000000 2.000000\n", true},
        {"Begin painting\n", true},
        {"End painting\n", true},
        {"Sent 20 bytes\n", true},
        {"0 90 0 0 0 ", true},  // the state echoed as its message
        {"0 95.5 -48.1897 131.81 1 ", true},
        {"0 90 0 1e-05 1 ", true},
        // People, programs, refusals, failures, files.
        {"Viewer 127.0.0.1:5000 joined\n", false},
        {"Viewer 127.0.0.1:5000 said hello\n", false},
        {"Viewer 127.0.0.1:5000 left\n", false},
        {"Controller connected from 127.0.0.1:40000\n", false},
        {"Controller from 127.0.0.1:40000 refused: controlled from 127.0.0.1:40001\n", false},
        {"Controller from 127.0.0.1:40000 let go: idle\n", false},
        {"Controllers may connect on 127.0.0.1:27016 and [::1]:27016\n", false},
        {"Blocked by obstacle 5\n", false},
        {"No way to 600 250\n", false},
        {"Impossible point\n", false},
        {"Picture cleared\n", false},
        {"Saved tintlimb-server-20270104-120000.png\n", false},
        {"Could not save x.png: Permission denied\n", false},
        {"Web view on http://127.0.0.1:8080/\n", false},
        {"To watch, run one of these commands:\n    tintlimb-client studio\n", false},
        // Near misses of the echo stay: they are not the message.
        {"0 90 0 0 2 ", false},
        {"0 90 0 0 0\n", false},
        {"0 90 0 0 ", false},
        {"Sent by hand\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_move_line(c.text), c.dropped) << '"' << c.text << '"';
        CapturedConsole out;
        QuietConsole quiet(out, true);
        quiet.write(c.text);
        EXPECT_EQ(out.text(), c.dropped ? "" : c.text);
        // Without --quiet the console is as it always was.
        CapturedConsole all;
        QuietConsole loud(all, false);
        loud.write(c.text);
        EXPECT_EQ(all.text(), c.text);
    }
}

TEST(QuietConsole, LimitedLinesAlwaysGoOn) {
    CapturedConsole out;
    QuietConsole quiet(out, true);
    quiet.print_limited(LineKind::left, "Viewer %s left\n", "[::1]:6000");
    EXPECT_EQ(out.text(), "Viewer [::1]:6000 left\n");
}

}  // namespace
