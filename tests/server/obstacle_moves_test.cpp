// Obstacles on the canvas as the server's moves meet them: a move by hand
// that would take a link through one stays undone, a controller's command
// is refused whole before it starts, goto plans a way around, and a scene
// that already touches the start-up pose is found out.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "arm/canvas_point.h"
#include "arm/reach.h"
#include "jointplan/joint_planner.h"
#include "server/control_executor.h"
#include "server/obstacle_guard.h"
#include "tests/support/arm_fixture.h"

namespace {

// Right of link 1 in the start-up pose (x = 475 in the window), a few
// pixels clear of it: joint 1 turning clockwise runs link 1 into it.
const CanvasObstacle kBesideLinkOne{480, 350, 520, 400, 7};
// Across the straight way from the start-up tip (475, 145) to (600, 300).
const CanvasObstacle kAcrossTheWay{530, 215, 550, 235, 9};

Arm start_arm() {
    Arm arm = make_start_arm();
    forward_kinematics(arm);
    return arm;
}

TEST(ObstacleGuard, AHandTurnIntoAnObstacleIsRefusedAndTheShortWayCounts) {
    const ObstacleGuard guard({kBesideLinkOne}, start_arm());
    Arm turned = start_arm();
    turned.links[1].params.angle -= 10;  // clockwise, into the box
    forward_kinematics(turned);
    EXPECT_EQ(guard.hand_move_blocked(start_arm(), turned), 7);

    // Ten degrees the other way is free; so is the same pose a whole turn
    // further on, which a hand move reaches the short way.
    Arm away = start_arm();
    away.links[1].params.angle += 10;
    forward_kinematics(away);
    EXPECT_FALSE(guard.hand_move_blocked(start_arm(), away));
    away.links[1].params.angle += 360;
    forward_kinematics(away);
    EXPECT_FALSE(guard.hand_move_blocked(start_arm(), away));
}

TEST(ObstacleGuard, AnObstacleTouchingTheStartUpPoseIsFound) {
    const CanvasObstacle touching{475, 300, 500, 320, 4};  // its left edge on link 1
    const CanvasObstacle clear{600, 100, 650, 150, 5};
    EXPECT_EQ(ObstacleGuard({clear, touching}, start_arm()).touching({90, 0, 0}), 4);
    EXPECT_FALSE(ObstacleGuard({clear}, start_arm()).touching({90, 0, 0}));
}

TEST(ObstacleGuard, PlansAWayAroundAndAnswersUnreachableOutOfReach) {
    const ObstacleGuard guard({kAcrossTheWay}, start_arm());
    const WorldPoint beyond{600 - 475, 470 - 300};

    const PlannedMotion way = guard.plan({90, 0, 0}, beyond);
    ASSERT_EQ(way.outcome, PlannedMotion::Outcome::found);
    ASSERT_GE(way.waypoints.size(), 2u);
    for (std::size_t i = 1; i < way.waypoints.size(); ++i)
        EXPECT_FALSE(guard.motion_blocked(way.waypoints[i - 1], way.waypoints[i])) << i;
    Arm end = start_arm();
    for (int j = 0; j < 3; ++j) end.links[j + 1].params.angle = way.waypoints.back()[j];
    forward_kinematics(end);
    EXPECT_NEAR(end.tip().x, beyond.x, 1e-6);
    EXPECT_NEAR(end.tip().y, beyond.y, 1e-6);

    EXPECT_EQ(guard.plan({90, 0, 0}, {400, 0}).outcome, PlannedMotion::Outcome::unreachable);
}

TEST(ObstacleGuard, MovesByHandStayUndoneWhenBlocked) {
    CapturedSession s;
    const ObstacleGuard guard({kBesideLinkOne, kAcrossTheWay}, start_arm());
    s.session.blocked_by = [&](const Arm& before, const Arm& after) { return guard.hand_move_blocked(before, after); };
    s.reset_outputs();

    for (int i = 0; i < 20; ++i) rotate_joint(s.session, -1.0, 0);  // the J1 + button, twenty times
    const double stopped_at = s.session.arm.links[1].params.angle;
    EXPECT_LT(stopped_at, 90);
    EXPECT_GT(stopped_at, 80);
    EXPECT_NE(s.console.text().find("Blocked by obstacle 7\n"), std::string::npos) << s.console.text();

    // A drag whose reach would swing a link through the box does not happen.
    const Arm before = s.session.arm;
    s.console.clear();
    reach_to(s.session, 600 - 475, 470 - 300);
    EXPECT_NE(s.console.text().find("Blocked by obstacle"), std::string::npos) << s.console.text();
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(s.session.arm.links[j].params.angle, before.links[j].params.angle);
}

struct GuardedExecutor : ::testing::Test {
    CapturedConsole console;
    CountingDisplay display;
    HeldRefresh refresh{display};
    ArmSession session{console, refresh};
    ServerPanel panel{session};
    ControlQueue queue;
    ObstacleGuard guard{{kAcrossTheWay}, start_arm()};
    std::vector<std::string> answers;
    std::vector<Arm> published;
    std::unique_ptr<ControlExecutor> executor;
    uint64_t lease = 0;
    uint32_t now = 0;

    void SetUp() override {
        panel.publish_state = [this] { published.push_back(session.arm); };
        session.on_reached = panel.publish_state;
        ControlLinks links{
            panel,
            queue,
            refresh,
            [this](uint64_t, std::string answer) { answers.push_back(std::move(answer)); },
            {},
            nullptr,
            {},
            [this](const JointAngles& from, const JointAngles& to) { return guard.motion_blocked(from, to); },
            [this](const JointAngles& start, WorldPoint target) { return guard.plan(start, target); }};
        links.plan_pose = [this](const JointAngles& start, const JointAngles& goal) {
            return guard.plan_to_pose(start, goal);
        };
        executor = std::make_unique<ControlExecutor>(std::move(links));
        lease = queue.begin("127.0.0.1:4000");
    }

    void send(const char* line) { queue.add(lease, parse_control_line(line)); }

    // Runs (planning happens on a thread of its own) until count answers.
    void run_until_answers(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answers.size() < count && std::chrono::steady_clock::now() < deadline) {
            executor->run(now);
            now += 5;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

TEST_F(GuardedExecutor, CommandsThatWouldEnterAnObstacleAreRefusedWholeBeforeTheyStart) {
    send("moveto 600 300");  // straight through the box
    send("path 600 200 475,300");
    send("path 480,160 600,300");
    send("joints 90 -90 0");  // links 2 and 3 swing right through it
    run_until_answers(4);
    EXPECT_EQ(answers,
              (std::vector<std::string>{"error blocked: obstacle 9",
                                        "error usage: path X,Y X,Y ...",
                                        "error blocked: obstacle 9",
                                        "error blocked: obstacle 9"}));
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(joint_angles(session.arm), (JointAngles{90, 0, 0}));
}

TEST_F(GuardedExecutor, GotoFindsAWayAroundAndAnswersItsLength) {
    send("jointspeed 100000");
    send("goto 600 300");
    run_until_answers(2);
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[1].rfind("ok ", 0), 0u) << answers[1];
    EXPECT_GT(std::stod(answers[1].substr(3)), 0);
    EXPECT_NEAR(session.arm.tip().x + kJointWindowX, 600, 1e-6);
    EXPECT_NEAR(kJointWindowY - session.arm.tip().y, 300, 1e-6);
    // Every published pose stayed out of the box.
    for (std::size_t i = 0; i < published.size(); ++i) {
        const JointAngles pose = joint_angles(published[i]);
        EXPECT_FALSE(guard.motion_blocked(pose, pose)) << i;
    }

    send("goto 540 225");  // inside the box
    send("goto 900 100");  // out of reach
    run_until_answers(4);
    EXPECT_EQ(answers[2], "error unreachable: 540 225");
    EXPECT_EQ(answers[3], "error unreachable: 900 100");
}

TEST_F(GuardedExecutor, HomeGoesRoundABlockedWay) {
    // Beyond the box the straight way home goes through it: home goes round.
    send("jointspeed 100000");
    send("goto 600 300");
    run_until_answers(2);
    ASSERT_EQ(answers[1].rfind("ok ", 0), 0u) << answers[1];
    const JointAngles there = joint_angles(session.arm);
    ASSERT_TRUE(guard.motion_blocked(there, nearest_turns({90, 0, 0}, there)));
    const std::size_t moves = published.size();
    send("home");
    run_until_answers(3);
    EXPECT_EQ(answers[2], "ok");
    const JointAngles home = joint_angles(session.arm);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(std::remainder(home[j] - JointAngles{90, 0, 0}[j], 360), 0) << j;
    for (std::size_t i = moves; i < published.size(); ++i) {
        const JointAngles pose = joint_angles(published[i]);
        EXPECT_FALSE(guard.motion_blocked(pose, pose)) << i;
    }
}

TEST_F(GuardedExecutor, AShiftPressPlansByHandAndAnswersNobody) {
    executor->go_by_hand(600, 300, now);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (executor->run(now) && std::chrono::steady_clock::now() < deadline) {
        now += 50;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(answers.empty());
    EXPECT_NEAR(kJointWindowY - session.arm.tip().y, 300, 1e-6);
}

TEST_F(GuardedExecutor, AControllersStopLeavesAMoveByHandBeAndIsAnsweredOnce) {
    executor->go_by_hand(600, 300, now);
    queue.stop(lease);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (executor->run(now) && std::chrono::steady_clock::now() < deadline) {
        now += 50;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(answers, std::vector<std::string>{"ok"});
    EXPECT_NEAR(kJointWindowY - session.arm.tip().y, 300, 1e-6);
}

}  // namespace
