/*
 * Checks that the reach motion brings the tip to targets within 325 of the base, and that refused
 * targets change nothing. Most tests work through a session: reach_to, canvas_pointer and jog_tip
 * move its arm, and the tests read back the printed lines, the refresh count, the painted dots and
 * the final tip. The last two call solve_reach directly, which returns the turns and a solved arm
 * without moving the session. Building a session prints and refreshes too, so reset_outputs comes
 * before checks of exact output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "arm/matrix.h"
#include "arm/reach.h"
#include "tests/support/arm_fixture.h"
#include "tests/support/transcript.h"

namespace {

// The joint-2 cosine is cut to 8 decimals, so the tip lands within a few
// millionths of a pixel rather than exactly.
constexpr double kTipTolerance = 1e-4;

double distance(WorldPoint a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

}  // namespace

TEST(ReachTo, ExamplesFromTheStartPose) {
    // (0, 300) lies 150 from joint 2 at (0, 150), inside the 25 to 175 that links 2 and 3 span, so
    // axis 0 stays still; the law of cosines gives acos(26875 / 30000) = 26.4 for axis 1. (100, 0)
    // lies 180.3 away, so axis 0 first leans 3.58 to bring joint 2 to 175, which leaves links 2
    // and 3 in line. (0, 325) is where the tip already is.
    const struct {
        double tx, ty;
        std::vector<Turn> turns;  // expected, to half a degree
        bool thes;                // a "THes" line appears
    } cases[] = {
        {0, 300, {{-26.4, 1}, {62.7, 2}}, false},
        {100, 0, {{-3.58, 0}, {215.0, 1}, {0, 2}}, true},
        {0, 325, {{0, 2}}, false},
    };
    for (const auto& c : cases) {
        CapturedSession s;
        s.reset_outputs();
        reach_to(s.session, c.tx, c.ty);
        const std::string text = s.console.text();
        const auto turns = turns_in(text);
        ASSERT_EQ(turns.size(), c.turns.size()) << text;
        for (size_t i = 0; i < turns.size(); ++i) {
            EXPECT_EQ(turns[i].axis, c.turns[i].axis) << text;
            // An expected 0 checks only which axis turned, not by how much.
            if (c.turns[i].degrees != 0) {
                EXPECT_NEAR(turns[i].degrees, c.turns[i].degrees, 0.5) << text;
            }
        }
        EXPECT_EQ(text.find("THes") != std::string::npos, c.thes) << text;
        EXPECT_LT(distance(s.session.arm.tip(), c.tx, c.ty), kTipTolerance) << text;
        EXPECT_EQ(s.display.refreshes, 1);
    }
}

TEST(ReachTo, ShortWayRoundIsReportedForOppositeSigns) {
    CapturedSession s;
    s.reset_outputs();
    reach_to(s.session, 100, 0);
    const std::string text = s.console.text();
    std::smatch m;
    // The two numbers are the same turn taken either way round: 145 + 215 = 360.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(THes ([0-9.]+) ([0-9.]+)\n)"))) << text;
    EXPECT_NEAR(std::stod(m[1]), 145, 0.5);
    EXPECT_NEAR(std::stod(m[2]), 215, 0.5);
    EXPECT_NE(text.find("Recieved "), std::string::npos);
}

TEST(ReachTo, SameSignDirectionsPrintNoThesLine) {
    CapturedSession s;
    s.reset_outputs();
    reach_to(s.session, 0, 300);
    // rfind from position 0 matches only at the very start of the text. Link 2 and the target both
    // lie at 90 degrees seen from joint 2.
    EXPECT_EQ(s.console.text().rfind("rotate ", 0), std::string::npos);
    EXPECT_EQ(s.console.text().rfind("Recieved 90.000000 90.000000\n", 0), 0u) << s.console.text();
}

TEST(ReachTo, ReachLimitIsInclusive) {
    // The limit is tested from both sides; (230, 230) just misses it, with 2 * 230 * 230 = 105800
    // against 325 * 325 = 105625.
    const struct {
        double tx, ty;
        bool reached;
    } cases[] = {
        {0, 325, true},
        {325, 0, true},
        {-195, 260, true},  // 3-4-5: exactly 325
        {0, 325.000001, false},
        {230, 230, false},
        {-400, 10, false},
    };
    for (const auto& c : cases) {
        CapturedSession s;
        const Arm before = s.session.arm;
        s.reset_outputs();
        reach_to(s.session, c.tx, c.ty);
        if (c.reached) {
            EXPECT_LT(distance(s.session.arm.tip(), c.tx, c.ty), kTipTolerance) << c.tx << "," << c.ty;
        } else {
            EXPECT_EQ(s.console.text(), "Impossible point\n");
            EXPECT_EQ(s.display.refreshes, 0);
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.session.arm.links[k].params.angle, before.links[k].params.angle);
        }
    }
}

TEST(ReachTo, TargetNearJointOneDoesNotTurnIt) {
    {
        // (0, 10) lies 140 from joint 2: links 2 and 3 reach it as they are.
        CapturedSession s;
        s.reset_outputs();
        reach_to(s.session, 0, 10);
        for (const Turn& t : turns_in(s.console.text())) EXPECT_NE(t.axis, 0);
        EXPECT_LT(distance(s.session.arm.tip(), 0, 10), kTipTolerance);
    }
    CapturedSession s;
    s.reset_outputs();
    reach_to(s.session, 10, 150);  // within 25 of joint 2: joint 1 folds away
    // The target is 10 from joint 2, nearer than the 100 - 75 = 25 that links 2 and 3 leave when
    // folded together, so axis 0 has to turn first.
    EXPECT_EQ(turns_in(s.console.text()).front().axis, 0);
    EXPECT_LT(distance(s.session.arm.tip(), 10, 150), kTipTolerance);
}

TEST(ReachTo, PaintsOnlyTheFinalTipOnce) {
    CapturedSession s;
    s.session.painting = true;
    s.reset_outputs();
    reach_to(s.session, 100, 200);
    const std::string text = s.console.text();
    EXPECT_EQ(text.find("added in drawing"), std::string::npos) << text;
    // The dot's line must be the last output; it is 16 characters long with its newline.
    EXPECT_EQ(text.substr(text.size() - 16), "added in moving\n");
    ASSERT_EQ(s.session.paint_trail.size(), 1u);
    EXPECT_EQ(s.session.paint_trail.dots()[0], dot_at(s.session.arm.tip().x, s.session.arm.tip().y));

    s.reset_outputs();
    reach_to(s.session, 100, 200);  // ends on the same dot
    EXPECT_EQ(s.console.text().find("added in moving"), std::string::npos);
    EXPECT_EQ(s.session.paint_trail.size(), 1u);
}

TEST(ReachTo, ReachedHookRunsAfterTheDotAndBeforeTheRefresh) {
    CapturedSession s;
    s.session.painting = true;
    std::vector<std::string> seen;
    // Records the text and the refresh count as they stand when the hook runs, so the |0| looked
    // for below shows that the refresh had not happened yet.
    s.session.on_reached = [&] { seen.push_back(s.console.text() + "|" + std::to_string(s.display.refreshes) + "|"); };
    s.reset_outputs();
    reach_to(s.session, 50, 250);
    reach_to(s.session, 500, 500);  // refused: no hook
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("added in moving\n|0|"), std::string::npos) << seen[0];
}

// Targets on a pivot or on the canvas edge used to feed acos values outside
// [-1, 1] or divide by zero; the arm must stay finite and usable.
TEST(ReachTo, DegenerateTargetsKeepAnglesFinite) {
    CapturedSession s;
    reach_to(s.session, 0, 0);  // on joint 1
    // A copy, since the next reach moves the joint away from the point it aims at.
    const WorldPoint joint3 = s.session.arm.links[3].start;
    reach_to(s.session, joint3.x, joint3.y);  // exactly on joint 3
    const WorldPoint joint2 = s.session.arm.links[2].start;
    reach_to(s.session, joint2.x, joint2.y);  // exactly on joint 2
    reach_to(s.session, 325, 0);
    reach_to(s.session, -325, 0);
    for (int k = 1; k <= 3; ++k) ASSERT_TRUE(std::isfinite(s.session.arm.links[k].params.angle));
    reach_to(s.session, 120, 80);
    EXPECT_LT(distance(s.session.arm.tip(), 120, 80), kTipTolerance);
}

TEST(ReachTo, RandomReachableTargetsAreHitFromVariedPoses) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> axis(0, 2);
    std::uniform_int_distribution<int> presses(0, 40);
    CapturedSession s;
    // One session runs through all 3000 targets, so each reach starts from wherever the last one
    // and the button turns left the arm.
    for (int i = 0; i < 3000; ++i) {
        // Vary the pose with joint buttons now and then.
        if (i % 7 == 0) {
            const int n = presses(rng);
            const int a = axis(rng);
            for (int p = 0; p < n; ++p) rotate_joint(s.session, (i % 2) ? 1.0 : -1.0, a);
        }
        // The square root spreads the targets evenly over the half disc's area: a draw of 0.25
        // gives 162.5, half the radius holding a quarter of the area. Without it they would crowd
        // round the base.
        const double r = 325 * std::sqrt(unit(rng));
        const double angle = kPi * unit(rng);
        const double tx = r * std::cos(angle);
        const double ty = r * std::sin(angle);
        reach_to(s.session, tx, ty);
        for (int k = 1; k <= 3; ++k) ASSERT_TRUE(std::isfinite(s.session.arm.links[k].params.angle)) << i;
        ASSERT_LT(distance(s.session.arm.tip(), tx, ty), 1e-3) << i << ": " << tx << ", " << ty;
        s.console.clear();
    }
}

TEST(CanvasPointer, MapsWindowPixelsAndIgnoresPointsBelowJointOne) {
    CapturedSession s;
    s.reset_outputs();
    // World x is the pixel minus 475 and world y is 470 minus the pixel, so (475, 471) becomes (0,
    // -1), below the base row: it is reported but not reached for. The later (575, 270) becomes
    // (100, 200).
    canvas_pointer(s.session, 475, 471);
    EXPECT_EQ(s.console.text(), "pos : 0 -1\n");
    EXPECT_EQ(s.display.refreshes, 0);

    s.reset_outputs();
    canvas_pointer(s.session, 575, 270);
    EXPECT_EQ(s.console.text().rfind("pos : 100 200\n", 0), 0u);
    EXPECT_LT(distance(s.session.arm.tip(), 100, 200), kTipTolerance);
}

TEST(JogTip, MovesOnePixelOrIsRefusedAtTheLimit) {
    CapturedSession s;
    s.reset_outputs();
    jog_tip(s.session, 0, 1);  // the start tip is already 325 away
    EXPECT_EQ(s.console.text(), "Impossible point\n");

    // Steps back to about (0, 315) first, since from (0, 325) a sideways step would leave the
    // reach.
    jog_tip(s.session, 0, -10);
    const WorldPoint before = s.session.arm.tip();
    jog_tip(s.session, 1, 0);
    EXPECT_NEAR(s.session.arm.tip().x, before.x + 1, kTipTolerance);
    EXPECT_NEAR(s.session.arm.tip().y, before.y, kTipTolerance);
}

// The solver answers for an arm without a session; the session replays its
// turns as the lines say. A pose that differs from the replayed turns by a
// single bit would put a mirroring client's arm (which replays the lines'
// angles) somewhere else than the server's.
TEST(SolveReach, TurnsReplayedOneByOneGiveTheSolvedArmExactly) {
    const WorldPoint targets[] = {{0, 300}, {100, 0}, {-120, 80}, {10, 150}, {-195, 260}, {0, 0}, {60, -40}};
    CapturedSession s;
    for (const WorldPoint& t : targets) {
        // The solver gets this copy, and its turns are then replayed on the session's own arm,
        // which carries its pose on to the next target.
        const Arm before = s.session.arm;
        const ReachSolution solution = solve_reach(before, t);
        ASSERT_TRUE(solution.within_reach) << t.x << "," << t.y;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.session.arm.links[k].params.angle, before.links[k].params.angle);
        // An empty turn means that the joint stays put. The replay goes from the base outwards, as
        // a turn also moves the pivots further out.
        for (int axis = 0; axis < 3; ++axis)
            if (solution.turns[axis]) rotate_joint(s.session, *solution.turns[axis], axis);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(s.session.arm.links[k].params.angle, solution.arm.links[k].params.angle) << t.x << "," << t.y;
            EXPECT_EQ(s.session.arm.links[k].end.x, solution.arm.links[k].end.x);
            EXPECT_EQ(s.session.arm.links[k].end.y, solution.arm.links[k].end.y);
        }
        if (t.x != 0 || t.y != 0) {  // joint 1 itself is out of the tip's reach
            EXPECT_LT(distance(solution.arm.tip(), t.x, t.y), kTipTolerance) << t.x << "," << t.y;
        }
    }
}

TEST(SolveReach, OutOfReachOrNotANumberLeavesTheArmAsItWas) {
    const Arm start = make_start_arm();
    Arm arm = start;
    forward_kinematics(arm);
    // NaN makes every ordered comparison false, so a plain test for a distance above 325 would let
    // it through, while the infinite and the far targets would be caught.
    const WorldPoint targets[] = {{0, 325.000001}, {NAN, 0}, {0, INFINITY}, {-400, 10}};
    for (const WorldPoint& t : targets) {
        const ReachSolution solution = solve_reach(arm, t);
        EXPECT_FALSE(solution.within_reach) << t.x << "," << t.y;
        EXPECT_FALSE(solution.side.has_value());
        for (int axis = 0; axis < 3; ++axis) EXPECT_FALSE(solution.turns[axis].has_value());
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(solution.arm.links[k].params.angle, arm.links[k].params.angle);
    }
}
