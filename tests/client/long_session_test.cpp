// A long seeded session on the server's controls, every message carried to a
// client as text: however far the server's joints wind, the arm each message
// describes stays on the server's arm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "arm/reach.h"
#include "client/mirror_loop.h"
#include "server/panel_actions.h"

namespace {

// The server's session and panel, wired to a client's mirror by the message
// text alone (as queue_joint_state writes it and a receive hands it over).
struct MirroredSession {
    SilentConsole server_console;
    CountingDisplay server_display;
    ArmSession server{server_console, server_display};
    ServerPanel panel{server};

    SilentConsole client_console;
    CountingDisplay client_display;
    ArmSession client{client_console, client_display};
    ClientMirror mirror{client};

    long messages = 0;
    double worst_tip_error = 0;
    std::string worst_message;
    bool angles_in_range = true;

    MirroredSession() {
        panel.publish_state = [this] { deliver(format_joint_state(server.arm, server.painting)); };
        server.on_reached = panel.publish_state;
    }

    void deliver(const std::string& text) {
        ASSERT_TRUE(handle_receive(mirror, text.data(), static_cast<int>(text.size())));
        ++messages;
        const WorldPoint a = server.arm.tip();
        const WorldPoint b = client.arm.tip();
        const double error = std::hypot(a.x - b.x, a.y - b.y);
        if (error > worst_tip_error) {
            worst_tip_error = error;
            worst_message = std::to_string(messages) + ": " + text;
        }
        for (int k = 1; k <= 3; ++k) {
            const double angle = client.arm.links[k].params.angle;
            if (!(angle > -180 && angle <= 180)) angles_in_range = false;
        }
    }
};

}  // namespace

TEST(LongSession, EveryMessageDescribesTheServersTip) {
    MirroredSession s;
    std::mt19937 random(20240611);
    const auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };

    constexpr int kMoves = 20000;
    for (int move = 0; move < kMoves; ++move) {
        const int kind = below(10);
        if (kind < 4) {
            // A push anywhere on the canvas; far points are refused, points
            // below joint 1 ignored, as in the program.
            const int x = 31 + below(888);
            const int y = 31 + below(486);
            canvas_pointer(s.server, x, y);
        } else if (kind < 5) {
            // A short drag.
            int x = 150 + below(650);
            int y = 150 + below(300);
            for (int step = 0; step < 5; ++step) {
                x += below(21) - 10;
                y += below(21) - 10;
                canvas_pointer(s.server, x, y);
            }
        } else if (kind < 7) {
            const int direction = below(4);
            press_jog_button(s.panel,
                             direction == 0   ? 1
                             : direction == 1 ? -1
                                              : 0,
                             direction == 2   ? 1
                             : direction == 3 ? -1
                                              : 0);
        } else {
            press_joint_button(s.panel, below(3), below(2) ? 1.0 : -1.0);
        }
        if (below(500) == 0) toggle_painting(s.panel);
    }

    std::printf("%ld messages, largest tip error %.6f px (message %s)\n",
                s.messages,
                s.worst_tip_error,
                s.worst_message.c_str());
    ::testing::Test::RecordProperty("largest_tip_error_px", std::to_string(s.worst_tip_error));
    EXPECT_GE(s.messages, 10000);
    EXPECT_LE(s.worst_tip_error, 0.01) << "message " << s.worst_message;
    EXPECT_TRUE(s.angles_in_range);
    // The server's own angles are never reduced: joint 2 has wound far.
    EXPECT_GT(std::fabs(s.server.arm.links[2].params.angle), 100 * 360.0);
    EXPECT_GT(s.client.paint_trail.size(), 0u);
}
