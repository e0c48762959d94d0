// The window's side of the control port on a fake clock: commands finish
// when their motion has, every step is an ordinary published move, refused
// commands move nothing, and stop, a hand move or a controller that leaves
// interrupt exactly what they should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "arm/canvas_point.h"
#include "server/control_executor.h"

namespace {

struct ExecutorFixture : ::testing::Test {
    CapturedConsole console;
    CountingDisplay display;
    HeldRefresh refresh{display};
    ArmSession session{console, refresh};
    ServerPanel panel{session};
    ControlQueue queue;
    std::vector<std::string> answers;
    std::vector<Arm> published;
    std::vector<bool> shown_painting;
    std::size_t most_steps = 2000;
    MotionCheck blocked_by;
    WayPlanner plan_way;
    std::unique_ptr<ControlExecutor> executor;
    uint64_t lease = 0;
    uint32_t now = 1000;

    void SetUp() override {
        panel.publish_state = [this] { published.push_back(session.arm); };
        session.on_reached = panel.publish_state;
        make_executor();
        lease = queue.begin("127.0.0.1:4000");
    }

    void make_executor() {
        executor = std::make_unique<ControlExecutor>(
            ControlLinks{panel,
                         queue,
                         refresh,
                         [this](uint64_t for_lease, std::string answer) {
                             if (for_lease == lease) answers.push_back(std::move(answer));
                         },
                         [this](bool painting) { shown_painting.push_back(painting); },
                         nullptr,
                         {},
                         blocked_by,
                         plan_way},
            most_steps);
    }

    // As the network thread hands the lines on.
    void send(const char* line) {
        ParsedLine parsed = parse_control_line(line);
        if (parsed.kind == ParsedLine::Kind::command && parsed.command.verb == ControlVerb::stop)
            queue.stop(lease);
        else
            queue.add(lease, std::move(parsed));
    }

    // Runs frame by frame (8 ms) for ms milliseconds.
    void run_for(uint32_t ms) {
        const uint32_t end = now + ms;
        do {
            executor->run(now);
            now += 8;
        } while (static_cast<int32_t>(end - now) >= 0);
    }

    // Runs until count more answers have come; the time it took.
    uint32_t run_until_answer(std::size_t count = 1, uint32_t longest = 60000) {
        const std::size_t wanted = answers.size() + count;
        const uint32_t start = now;
        while (answers.size() < wanted && now - start < longest) {
            executor->run(now);
            if (answers.size() < wanted) now += 1;
        }
        return now - start;
    }

    WorldPoint tip() const { return session.arm.tip(); }
    JointAngles angles() const { return joint_angles(session.arm); }
};

TEST_F(ExecutorFixture, AMovetoAnswersOnceTheTipHasArrivedAndPublishesEveryStep) {
    send("moveto 475 245");  // 100 px below the start-up tip, at 200 px/s
    const uint32_t took = run_until_answer();
    EXPECT_EQ(answers, std::vector<std::string>{"ok"});
    EXPECT_GE(took, 500u);
    EXPECT_LE(took, 501u);
    EXPECT_NEAR(tip().x + kJointWindowX, 475, 1e-6);
    EXPECT_NEAR(kJointWindowY - tip().y, 245, 1e-6);
    // A step per pixel, each published as a move by hand would be.
    EXPECT_GE(published.size(), 100u);
}

TEST_F(ExecutorFixture, ViewersGetThirtyStatesASecondEvenFromASlowMove) {
    send("tipspeed 1");
    send("moveto 475 146");  // one pixel in one second
    run_for(1000);
    EXPECT_GE(published.size(), 30u);
    EXPECT_TRUE(answers.size() == 1 || answers.empty());
    run_until_answer();
    EXPECT_EQ(answers.back(), "ok");
}

TEST_F(ExecutorFixture, JointsEndBitForBitOnTheAnglesGiven) {
    send("jointspeed 1000");
    send("joints 89.99999999999997 -0.1 123.456789012345");
    run_until_answer(2);
    EXPECT_EQ(answers, std::vector<std::string>(2, "ok"));
    EXPECT_EQ(angles(), (JointAngles{89.99999999999997, -0.1, 123.456789012345}));

    send("turn 2 10.5");
    send("home");
    run_until_answer();
    EXPECT_EQ(session.arm.links[2].params.angle, -0.1 + 10.5);
    run_until_answer();
    EXPECT_EQ(angles(), (JointAngles{90, 0, 0}));
}

TEST_F(ExecutorFixture, RefusedCommandsMoveNothingAndAnswerInOrder) {
    const JointAngles before = angles();
    send("bogus");
    send("moveto 900 145");                // beyond reach
    send("path 480,150 475,480 475,150");  // one point below joint 1's row
    send("turn 4 1");
    run_for(100);
    EXPECT_EQ(answers,
              (std::vector<std::string>{"error unknown: \"bogus\"",
                                        "error unreachable: 900 145",
                                        "error unreachable: 475 480",
                                        "error range: joint 4 is not 1, 2 or 3"}));
    EXPECT_EQ(angles(), before);
    EXPECT_TRUE(published.empty());

    // Between commands that run, in the order sent.
    send("moveto 475 146");
    send("bogus");
    send("state");
    for (int i = 0; i < 3; ++i) run_until_answer();
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[4], "ok");
    EXPECT_EQ(answers[5], "error unknown: \"bogus\"");
    EXPECT_EQ(answers[6].rfind("ok joints ", 0), 0u) << answers[6];
}

TEST_F(ExecutorFixture, StateReportsTheServersOwnDoubles) {
    send("state");
    run_until_answer();
    EXPECT_EQ(answers, std::vector<std::string>{"ok joints 90 0 0 tip 475.00000058334143 145 paint off"});
}

TEST_F(ExecutorFixture, ATipBelowJointOnesRowCannotBeMovedAlongAPath) {
    // The joint buttons can take the tip below the row that a drag reaches.
    rotate_joint(session, 120, 0);
    ASSERT_LT(tip().y, 0);
    send("moveto 475 300");
    run_until_answer();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rfind("error unreachable: ", 0), 0u);
    EXPECT_LT(tip().y, 0);
}

TEST_F(ExecutorFixture, APaintingMoveLeavesASolidStroke) {
    send("paint on");
    send("tipspeed 5000");
    send("path 400,300 560,180 560,400");
    send("jointspeed 2000");
    send("joints 150 -40 70");
    run_until_answer(5);
    ASSERT_EQ(answers, std::vector<std::string>(5, "ok"));
    EXPECT_EQ(shown_painting, std::vector<bool>{true});
    // Every step's dot is painted and lies within 2 px of the step before's
    // (a stroke that crosses itself adds no dot where it has painted before).
    ASSERT_GT(published.size(), 300u);
    CanvasPoint before = dot_at(published[0].tip().x, published[0].tip().y);
    for (std::size_t i = 0; i < published.size(); ++i) {
        const CanvasPoint dot = dot_at(published[i].tip().x, published[i].tip().y);
        ASSERT_TRUE(session.paint_trail.contains(dot)) << i;
        ASSERT_LE(std::abs(dot.x - before.x), 2) << i;
        ASSERT_LE(std::abs(dot.y - before.y), 2) << i;
        before = dot;
    }
}

TEST_F(ExecutorFixture, TipMovesKeepEachJointWithinItsTurnSoHomeIsQuick) {
    // The drag's solution adds whole turns to joint 2 at many steps; a
    // controller's steps take the same poses without them.
    send("tipspeed 100000");
    send("path 400,400 550,400 550,250 400,250 400,400 550,250");
    run_until_answer(2);
    ASSERT_EQ(answers, std::vector<std::string>(2, "ok"));
    EXPECT_NEAR(tip().x + kJointWindowX, 550, 1e-6);
    EXPECT_NEAR(kJointWindowY - tip().y, 250, 1e-6);
    for (double angle : angles()) EXPECT_LT(std::fabs(angle), 720) << angle;  // not thousands
    send("home");
    EXPECT_LT(run_until_answer(), 8000u);  // at 90 degrees a second
    // Home with each joint's whole turns left out.
    const JointAngles home{90, 0, 0};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(std::remainder(angles()[j] - home[j], 360), 0) << angles()[j];
        EXPECT_LE(std::fabs(angles()[j] - home[j]), 360);
    }
}

TEST_F(ExecutorFixture, HomeLeavesWholeTurnsOut) {
    send("jointspeed 100000");
    send("joints 90 0 -360");
    run_until_answer(2);
    const std::size_t moves = published.size();
    send("home");  // a whole turn of joint 3 from home is home: nothing moves
    run_until_answer();
    EXPECT_EQ(answers.back(), "ok");
    EXPECT_EQ(angles(), (JointAngles{90, 0, -360}));
    EXPECT_EQ(published.size(), moves);
    send("joints 100 350 -350");  // home is the nearest turns: 10 + 10 + 10 degrees away
    send("home");
    run_until_answer(2);
    EXPECT_EQ(angles(), (JointAngles{90, 360, -360}));
}

// The toolkit handles events inside the refresh at the end of a run. A
// command or stop that the network thread hands on then wakes a run that
// cannot start (it would run inside the first); the first must say that
// work is left, or what came waits for some later event.
class EventsInRefresh final : public DisplayRefresh {
public:
    std::function<void()> during;
    void refresh() override {
        if (!during) return;
        const std::function<void()> events = std::move(during);
        during = nullptr;
        events();
    }
};

TEST(ExecutorWake, WhatComesWhileTheRefreshHandlesEventsIsNotLeftWaiting) {
    for (const char* late : {"state", "stop"}) {
        SCOPED_TRACE(late);
        SilentConsole console;
        EventsInRefresh display;
        HeldRefresh refresh{display};
        ArmSession session{console, refresh};
        ServerPanel panel{session};
        ControlQueue queue;
        std::vector<std::string> answers;
        ControlExecutor executor(ControlLinks{panel,
                                              queue,
                                              refresh,
                                              [&](uint64_t, std::string a) { answers.push_back(std::move(a)); },
                                              {},
                                              nullptr,
                                              {},
                                              {},
                                              {}});
        const uint64_t lease = queue.begin("127.0.0.1:4000");
        queue.add(lease, parse_control_line("jointspeed 100000"));
        queue.add(lease, parse_control_line("turn 1 1"));
        executor.run(0);
        // The turn's last steps come due and it ends; its refresh handles
        // an event: the network thread hands on one more line.
        display.during = [&] {
            if (std::string(late) == "stop")
                queue.stop(lease);
            else
                queue.add(lease, parse_control_line(late));
            EXPECT_TRUE(executor.run(1000));  // inside the first: cannot start
        };
        EXPECT_TRUE(executor.run(1000));
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_FALSE(executor.run(1001));
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[2].rfind("ok", 0), 0u) << answers[2];
    }
}

TEST_F(ExecutorFixture, StopInterruptsWhatCameBeforeItAndNothingAfter) {
    send("moveto 475 245");
    send("state");
    send("stop");
    send("turn 1 1");
    run_for(100);  // the move had begun before the stop was read
    ASSERT_GE(answers.size(), 3u);
    EXPECT_EQ(answers[0], "error interrupted: stopped");
    EXPECT_EQ(answers[1], "error interrupted: stopped");
    EXPECT_EQ(answers[2], "ok");
    run_until_answer();
    EXPECT_EQ(answers.back(), "ok");  // the turn sent after the stop ran
}

TEST_F(ExecutorFixture, AHandMoveInterruptsTheRunningAndWaitingCommands) {
    send("moveto 475 245");
    send("home");
    run_for(100);
    const WorldPoint where = tip();
    executor->moved_by_hand();
    EXPECT_EQ(answers, std::vector<std::string>(2, "error interrupted: moved by hand"));
    run_for(500);
    EXPECT_EQ(tip().x, where.x);  // nothing more of the move
    send("state");
    run_until_answer();
    EXPECT_EQ(answers.size(), 3u);

    // With nothing running or waiting, a hand move answers nothing.
    executor->moved_by_hand();
    EXPECT_EQ(answers.size(), 3u);
}

TEST_F(ExecutorFixture, AControllerThatLeavesStopsItsMotionLiftsTheBrushAndLeavesTheSpeeds) {
    send("tipspeed 10");
    send("paint on");
    send("moveto 475 245");
    send("home");
    run_for(200);
    answers.clear();  // the speed's and the brush's
    ASSERT_TRUE(session.painting);
    queue.end(lease);
    run_for(50);
    const WorldPoint where = tip();
    run_for(2000);
    EXPECT_EQ(tip().x, where.x);
    EXPECT_TRUE(answers.empty());
    // The brush is up, the check button shows it, and a state tells the viewers.
    EXPECT_FALSE(session.painting);
    EXPECT_EQ(shown_painting, (std::vector<bool>{true, false}));
    const std::size_t published_before = published.size();

    lease = queue.begin("[::1]:5000");
    send("moveto 485 165");  // at the 10 px/s the last controller set: speeds are the arm's
    const double ms = std::hypot(10 - where.x, 305 - where.y) * 100;
    const uint32_t took = run_until_answer(1, 200000);
    EXPECT_GE(took + 1, ms);
    EXPECT_LE(took, ms + 1);
    EXPECT_EQ(answers, std::vector<std::string>{"ok"});
    EXPECT_GT(published.size(), published_before);
    EXPECT_EQ(console.text().find("added in drawing", console.text().rfind("End painting")), std::string::npos)
        << "nothing painted after the brush went up";
}

TEST_F(ExecutorFixture, SpeedsGivenAtStartAreTheArmsUntilAControllerChangesThem) {
    executor->set_speeds(100, 360);
    send("moveto 475 245");  // 100 px at 100 px/s
    EXPECT_NEAR(run_until_answer(), 1000, 1);
    send("turn 1 90");  // a quarter second at 360 degrees a second
    EXPECT_NEAR(run_until_answer(), 250, 1);
    send("jointspeed 180");
    send("turn 1 -90");
    run_until_answer();
    EXPECT_NEAR(run_until_answer(), 500, 1);
}

TEST_F(ExecutorFixture, ReleaseByHandAnswersEveryCommandItEndsAndTellsTheNetwork) {
    std::vector<uint64_t> released;
    std::vector<std::string> notices;
    executor.reset();
    ControlLinks links{panel,
                       queue,
                       refresh,
                       [this](uint64_t for_lease, std::string answer) {
                           if (for_lease == lease) answers.push_back(std::move(answer));
                       },
                       [this](bool painting) { shown_painting.push_back(painting); },
                       nullptr,
                       {},
                       {},
                       {}};
    links.release = [&](uint64_t of) { released.push_back(of); };
    links.notice = [&](const std::string& text) { notices.push_back(text); };
    executor = std::make_unique<ControlExecutor>(links);
    send("paint on");
    send("turn 1 1e4");
    send("bogus");
    send("state");
    run_for(100);
    ASSERT_EQ(answers, (std::vector<std::string>{"ok"}));
    executor->release_by_hand();
    EXPECT_EQ(answers,
              (std::vector<std::string>{"ok",
                                        "error interrupted: released by hand",
                                        "error interrupted: released by hand",
                                        "error interrupted: released by hand"}));
    EXPECT_EQ(released, std::vector<uint64_t>{lease});
    EXPECT_FALSE(queue.holder().held);
    EXPECT_FALSE(session.painting);
    EXPECT_TRUE(notices.empty()) << "an interruption is no refusal";

    // A refused command of the next controller is shown; nothing to release twice.
    lease = queue.begin("127.0.0.1:6000");
    send("bogus");
    run_for(10);
    EXPECT_EQ(notices, std::vector<std::string>{"error unknown: \"bogus\""});
    executor->release_by_hand();
    executor->release_by_hand();
    EXPECT_EQ(released.size(), 2u);
    EXPECT_EQ(answers.back(), "error interrupted: released by hand");
}

TEST_F(ExecutorFixture, ARunAppliesAtMostItsStepsAndRefreshesOnce) {
    most_steps = 10;
    make_executor();
    send("tipspeed 100000");
    send("moveto 475 245");
    executor->run(now);  // the move starts: 100 steps due within a millisecond
    answers.clear();
    display.refreshes = 0;
    executor->run(now + 1000);
    EXPECT_EQ(published.size(), 10u);
    EXPECT_EQ(display.refreshes, 1);
    EXPECT_TRUE(answers.empty());
    for (int i = 0; i < 9; ++i) executor->run(now + 1000);
    EXPECT_EQ(answers, std::vector<std::string>{"ok"});
    EXPECT_EQ(published.size(), 100u);
}

TEST_F(ExecutorFixture, WaitAnswersAfterItsTime) {
    send("wait 250");
    EXPECT_GE(run_until_answer(), 250u);
    EXPECT_EQ(answers, std::vector<std::string>{"ok"});
}

}  // namespace

TEST_F(ExecutorFixture, ClearEmptiesThePictureInTurnWithoutMovingTheArm) {
    int clears_published = 0;
    panel.publish_clear = [this, &clears_published] {
        session.paint_trail.clear();
        ++clears_published;
    };
    send("paint on");
    send("moveto 480 300");
    send("clear");
    send("moveto 490 300");
    run_until_answer(4);
    ASSERT_EQ(answers, std::vector<std::string>(4, "ok"));
    EXPECT_EQ(clears_published, 1);
    // The first stroke (some 170 pixels) went with the clear; the second (10) stayed.
    EXPECT_GE(session.paint_trail.size(), 5u);
    EXPECT_LE(session.paint_trail.size(), 12u);
    EXPECT_NE(console.text().find("Picture cleared\n"), std::string::npos);
}
