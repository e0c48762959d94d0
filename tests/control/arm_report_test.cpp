// The arm as the port reports it, the board between the threads, and the
// pace of a watcher's state lines, on a fake clock.
#include <gtest/gtest.h>

#include "arm/arm_session.h"
#include "control/arm_report.h"

namespace {

TEST(ArmReport, WordsAreTheServersOwnDoubles) {
    SilentConsole console;
    CountingDisplay display;
    ArmSession session(console, display);
    EXPECT_EQ(report_words(report_arm(session.arm, false)), "joints 90 0 0 tip 475.00000058334143 145 paint off");
    ArmReport turned = report_arm(session.arm, true);
    turned.joints[2] = -0.1;
    EXPECT_EQ(report_words(turned), "joints 90 0 -0.1 tip 475.00000058334143 145 paint on");
}

TEST(ArmBoard, EveryPostIsANewVersionAndCallsTheOutlet) {
    ArmBoard board;
    int calls = 0;
    board.set_outlet([&] {
        ++calls;
        EXPECT_EQ(board.read().version, static_cast<uint64_t>(calls));  // posted before the call
    });
    ArmReport report;
    report.painting = true;
    board.post(report);
    board.post(report);  // the same arm again is still a state published
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(board.read().report.painting);
}

TEST(StatePace, AtMostOneLinePerIntervalTheFirstAtOnce) {
    StatePace pace(1000.0 / 60);
    EXPECT_EQ(pace.wait_ms(5), 0);
    pace.sent(5);
    EXPECT_NEAR(pace.wait_ms(5), 16.667, 1e-3);
    EXPECT_NEAR(pace.wait_ms(15), 6.667, 1e-3);
    EXPECT_EQ(pace.wait_ms(21.7), 0);
    pace.sent(30);  // late: the next interval counts from when it went
    EXPECT_NEAR(pace.wait_ms(31), 15.667, 1e-3);
}

}  // namespace
