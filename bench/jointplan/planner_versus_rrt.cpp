// The product's joint-space planner side by side with OMPL's RRT-Connect and
// its standard path simplification, on the seeded scenes and targets of
// jointplan_bench (bench_scenes.h), both asking MotionChecker the same
// question: is this straight joint-space motion free?
//
// For each obstacle count and planner: queries solved; answered nopath
// (product) or unsolved within the time limit (OMPL); the median, 90th
// percentile and largest time, over all queries and over the solved ones;
// the product's per-scene preparation time apart; and, over the queries both
// solved, the median ratio of joint travel (OMPL's over the product's, each
// the sum over joints of |change|, whole turns counted). Every motion either
// returns is checked again, step by step, with the same MotionChecker, and
// must end with the tip within 0.5 px of the target; one that does not is
// counted as "bad", not as solved.
//
// OMPL's joint space is three SO(2) joints. The arm has no joint limits and
// its pose repeats every turn of any joint, as the product's lattice (a
// torus) has it: either planner may take a joint the long way round. On
// SO(2) every path segment turns each joint the short way, so a path's
// unwrapped angles follow from its states, and its whole turns count in its
// travel. The compound space's distance is the sum of the joints' turns,
// the same measure of travel, which OMPL's simplification shortens. A real
// vector space would have to bound each joint at some number of turns, and
// its distance would be the Euclidean one.
//
// Usage: planner_versus_rrt [SCENES [TARGETS_PER_SCENE [OMPL_SECONDS [COUNTS]]]]
//   defaults 4, 5, 1 and 5,20,100 (COUNTS: obstacle counts, comma-separated).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/jointplan/bench_scenes.h"
#include "jointplan/arm_body.h"
#include "jointplan/goal_poses.h"
#include "jointplan/joint_planner.h"
#include "jointplan/motion_check.h"

// OMPL's headers are included as system headers (see CMakeLists.txt): their
// warnings are not ours to fix.
#include <ompl/base/MotionValidator.h>
#include <ompl/base/PlannerTerminationCondition.h>
#include <ompl/base/ProblemDefinition.h>
#include <ompl/base/SpaceInformation.h>
#include <ompl/base/goals/GoalStates.h>
#include <ompl/base/spaces/SO2StateSpace.h>
#include <ompl/config.h>
#include <ompl/geometric/PathGeometric.h>
#include <ompl/geometric/PathSimplifier.h>
#include <ompl/geometric/planners/rrt/RRTConnect.h>
#include <ompl/util/Console.h>
#include <ompl/util/RandomNumbers.h>

namespace {

namespace ob = ompl::base;
namespace og = ompl::geometric;

using bench_scenes::kBody;
using bench_scenes::kStart;
using bench_scenes::percentile;

using Clock = std::chrono::steady_clock;
double milliseconds_since(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// How far from the target the tip of a motion's last pose may lie.
constexpr double kTipTolerancePixels = 0.5;

// ---------------------------------------------------------------------------
// The product's planner. The benchmark reaches it only through these two
// functions: work done once per scene (timed and reported apart from the
// queries) and one query from a start pose to a target.

// The product's per-scene work: its free-space map, made once.
struct ProductScene {
    std::unique_ptr<FreeSpaceMap> map;
};

ProductScene prepare_product_scene(const std::vector<WorldBox>& obstacles) {
    return ProductScene{std::make_unique<FreeSpaceMap>(kBody, obstacles)};
}

struct ProductAnswer {
    enum class Outcome { found, nopath, unreachable, gave_up };
    Outcome outcome = Outcome::nopath;
    // Unwrapped angles from the start to a pose with the tip on the target;
    // each pair of neighbours is one straight joint-space motion.
    std::vector<JointAngles> waypoints;
};

ProductAnswer plan_with_product(const ProductScene& scene, const JointAngles& start, WorldPoint target) {
    const PlannedMotion motion = plan_joint_motion(*scene.map, start, target);
    ProductAnswer answer;
    switch (motion.outcome) {
    case PlannedMotion::Outcome::found:
        answer.outcome = ProductAnswer::Outcome::found;
        break;
    case PlannedMotion::Outcome::nopath:
        answer.outcome = ProductAnswer::Outcome::nopath;
        break;
    case PlannedMotion::Outcome::unreachable:
        answer.outcome = ProductAnswer::Outcome::unreachable;
        break;
    }
    answer.waypoints = motion.waypoints;
    return answer;
}

// ---------------------------------------------------------------------------
// Judging a motion the same way for both planners.

double joint_travel(const std::vector<JointAngles>& waypoints) {
    double travel = 0;
    for (std::size_t i = 1; i < waypoints.size(); ++i)
        for (int j = 0; j < 3; ++j) travel += std::fabs(waypoints[i][j] - waypoints[i - 1][j]);
    return travel;
}

// Whether the motion starts at the start, every step of it is free, and it
// ends with the tip on the target.
bool motion_holds(const MotionChecker& checker, const std::vector<JointAngles>& waypoints, const JointAngles& start,
                  WorldPoint target) {
    if (waypoints.empty()) return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(waypoints.front()[j] - start[j]) > 1e-9) return false;
    for (std::size_t i = 1; i < waypoints.size(); ++i)
        if (!checker.is_free(waypoints[i - 1], waypoints[i])) return false;
    const WorldPoint tip = arm_points(kBody, waypoints.back())[3];
    return std::hypot(tip.x - target.x, tip.y - target.y) <= kTipTolerancePixels;
}

// ---------------------------------------------------------------------------
// OMPL's RRT-Connect on three SO(2) joints.

constexpr double kPiExact = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPiExact / 180;

// A joint's turn from a to b (radians, each within [-pi, pi)) the way SO(2)
// interpolates it: the short way, directly when exactly half a turn.
double so2_turn(double a, double b) {
    double d = b - a;
    if (d > kPiExact) d -= 2 * kPiExact;
    if (d < -kPiExact) d += 2 * kPiExact;
    return d;
}

double joint_value(const ob::State* state, int joint) {
    return state->as<ob::CompoundState>()->as<ob::SO2StateSpace::StateType>(joint)->value;
}

void set_joints(ob::State* state, const JointAngles& degrees) {
    for (int j = 0; j < 3; ++j) {
        auto* so2 = state->as<ob::CompoundState>()->as<ob::SO2StateSpace::StateType>(j);
        so2->value = std::remainder(degrees[j] * kRadiansPerDegree, 2 * kPiExact);
    }
}

// The state's angles in degrees, within [-180, 180].
JointAngles angles_of(const ob::State* state) {
    return {joint_value(state, 0) / kRadiansPerDegree,
            joint_value(state, 1) / kRadiansPerDegree,
            joint_value(state, 2) / kRadiansPerDegree};
}

// The pose reached from `from` (degrees, unwrapped) by the segment between
// the two states, as SO(2) interpolates it.
JointAngles segment_end(const JointAngles& from, const ob::State* a, const ob::State* b) {
    JointAngles to = from;
    for (int j = 0; j < 3; ++j) to[j] += so2_turn(joint_value(a, j), joint_value(b, j)) / kRadiansPerDegree;
    return to;
}

// A segment is valid when the product's checker finds its straight motion free.
class ArmMotionValidator : public ob::MotionValidator {
public:
    ArmMotionValidator(const ob::SpaceInformationPtr& si, const MotionChecker& checker)
        : ob::MotionValidator(si), checker_(checker) {}

    bool checkMotion(const ob::State* s1, const ob::State* s2) const override {
        const JointAngles from = angles_of(s1);
        const bool free = checker_.is_free(from, segment_end(from, s1, s2));
        ++(free ? valid_ : invalid_);
        return free;
    }

    // The last free point found by halving: the motion up to it is free.
    bool checkMotion(const ob::State* s1, const ob::State* s2,
                     std::pair<ob::State*, double>& last_valid) const override {
        const JointAngles from = angles_of(s1);
        const JointAngles to = segment_end(from, s1, s2);
        if (checker_.is_free(from, to)) {
            ++valid_;
            return true;
        }
        ++invalid_;
        double free_up_to = 0;
        double blocked_from = 1;
        for (int i = 0; i < 30; ++i) {
            const double middle = (free_up_to + blocked_from) / 2;
            JointAngles at;
            for (int j = 0; j < 3; ++j) at[j] = from[j] + (to[j] - from[j]) * middle;
            (checker_.is_free(from, at) ? free_up_to : blocked_from) = middle;
        }
        last_valid.second = free_up_to;
        if (last_valid.first != nullptr) si_->getStateSpace()->interpolate(s1, s2, free_up_to, last_valid.first);
        return false;
    }

private:
    const MotionChecker& checker_;
};

// The goal: any pose whose tip lies within the tolerance of the target (the
// distance OMPL sees is the tip's in pixels), sampled among the exact poses
// for the target that tip_poses gives, every degree of link 3's direction,
// as the product's planner takes them. GoalStates hands its states out in
// turn, each once (the planner stops asking after as many as it holds,
// valid or not), so they are given to it in a random order: in tip_poses'
// order the goal tree would always grow first from the poses with link 3
// pointing one way, however far they lie. RRT-Connect takes a further goal
// only once its goal tree holds twice as many nodes as goals taken, so a
// free goal pose in a pocket of free space can hold it up where another
// goal pose is reached at once (seen with 3 free poses out of 136).
class TipGoal : public ob::GoalStates {
public:
    TipGoal(const ob::SpaceInformationPtr& si, WorldPoint target) : ob::GoalStates(si), target_(target) {
        setThreshold(kTipTolerancePixels);
        std::vector<JointAngles> poses = tip_poses(kBody, target, 1.0);
        ompl::RNG random;
        for (std::size_t i = poses.size(); i > 1; --i) std::swap(poses[i - 1], poses[random.uniformInt(0, int(i) - 1)]);
        ob::State* state = si->allocState();
        for (const JointAngles& pose : poses) {
            set_joints(state, pose);
            addState(state);
        }
        si->freeState(state);
    }

    double distanceGoal(const ob::State* state) const override {
        const WorldPoint tip = arm_points(kBody, angles_of(state))[3];
        return std::hypot(tip.x - target_.x, tip.y - target_.y);
    }

private:
    WorldPoint target_;
};

// What OMPL is given per scene: the joint space and the checks.
struct RrtScene {
    explicit RrtScene(const std::vector<WorldBox>& obstacles) : checker(kBody, obstacles) {
        auto space = std::make_shared<ob::CompoundStateSpace>();
        for (int j = 0; j < 3; ++j) space->addSubspace(std::make_shared<ob::SO2StateSpace>(), 1.0);
        si = std::make_shared<ob::SpaceInformation>(space);
        const MotionChecker* check = &checker;
        si->setStateValidityChecker([check](const ob::State* state) {
            const JointAngles q = angles_of(state);
            return check->is_free(q, q);
        });
        si->setMotionValidator(std::make_shared<ArmMotionValidator>(si, checker));
        si->setup();
    }
    // The checks hold the checker's address.
    RrtScene(const RrtScene&) = delete;
    RrtScene& operator=(const RrtScene&) = delete;

    MotionChecker checker;
    ob::SpaceInformationPtr si;
};

struct RrtAnswer {
    bool solved = false;
    std::vector<JointAngles> waypoints;  // unwrapped, from the start
    double simplify_ms = 0;
};

RrtAnswer plan_with_rrt(const RrtScene& scene, const JointAngles& start, WorldPoint target, double seconds) {
    RrtAnswer answer;
    auto problem = std::make_shared<ob::ProblemDefinition>(scene.si);
    ob::ScopedState<> start_state(scene.si);
    set_joints(start_state.get(), start);
    problem->addStartState(start_state);
    auto goal = std::make_shared<TipGoal>(scene.si, target);
    problem->setGoal(goal);

    auto planner = std::make_shared<og::RRTConnect>(scene.si);
    planner->setProblemDefinition(problem);
    planner->setup();
    const ob::PlannerStatus status = planner->solve(ob::timedPlannerTerminationCondition(seconds));
    if (status != ob::PlannerStatus::EXACT_SOLUTION) return answer;

    og::PathGeometric path(*problem->getSolutionPath()->as<og::PathGeometric>());
    const auto simplify_begin = Clock::now();
    og::PathSimplifier simplifier(scene.si, goal);
    simplifier.simplifyMax(path);
    answer.simplify_ms = milliseconds_since(simplify_begin);

    answer.solved = true;
    JointAngles at = start;
    answer.waypoints.push_back(at);
    for (std::size_t i = 1; i < path.getStateCount(); ++i) {
        at = segment_end(at, path.getState(i - 1), path.getState(i));
        answer.waypoints.push_back(at);
    }
    return answer;
}

// ---------------------------------------------------------------------------

std::vector<int> parse_counts(const char* text) {
    std::vector<int> counts;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (std::atoi(item.c_str()) > 0) counts.push_back(std::atoi(item.c_str()));
    return counts;
}

struct Tally {
    int solved = 0;
    int nopath = 0;  // the product's nopath, OMPL's unsolved within the time limit
    int unreachable = 0;
    int gave_up = 0;
    int bad = 0;                    // a motion that fails the check again, or misses the target
    std::vector<double> ms;         // every query
    std::vector<double> solved_ms;  // the solved ones
    std::vector<double> travel;     // degrees, of the solved queries
};

// The value at fraction p of the values, or "-" when there are none.
std::string figure(const std::vector<double>& values, double p, int decimals) {
    if (values.empty()) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, percentile(values, p));
    return text;
}

void print_row(int count, const char* planner, const Tally& t) {
    std::printf("%9d %-8s %6d %8d %7d %6d %4d %9s %9s %9s %9s %9s %9s %11s\n",
                count,
                planner,
                t.solved,
                t.nopath,
                t.unreachable,
                t.gave_up,
                t.bad,
                figure(t.ms, 0.5, 2).c_str(),
                figure(t.ms, 0.9, 2).c_str(),
                figure(t.ms, 1.0, 2).c_str(),
                figure(t.solved_ms, 0.5, 2).c_str(),
                figure(t.solved_ms, 0.9, 2).c_str(),
                figure(t.solved_ms, 1.0, 2).c_str(),
                figure(t.travel, 0.5, 1).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int scenes = argc > 1 ? std::atoi(argv[1]) : 4;
    const int targets = argc > 2 ? std::atoi(argv[2]) : 5;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 1.0;
    const std::vector<int> counts = argc > 4 ? parse_counts(argv[4]) : std::vector<int>{5, 20, 100};
    if (scenes < 1 || targets < 1 || !(seconds > 0) || counts.empty()) {
        std::fprintf(stderr, "usage: planner_versus_rrt [SCENES [TARGETS_PER_SCENE [OMPL_SECONDS [COUNTS]]]]\n");
        return 2;
    }
    ompl::msg::setLogLevel(ompl::msg::LOG_NONE);
    ompl::RNG::setSeed(31);

    std::printf(
        "%d scenes x %d targets each; product: its free-space map at 0.5625 degrees, made once per scene; "
        "OMPL %d.%d.%d: RRT-Connect on 3 x SO(2), %.2f s per query, then PathSimplifier::simplifyMax\n",
        scenes,
        targets,
        OMPL_MAJOR_VERSION,
        OMPL_MINOR_VERSION,
        OMPL_PATCH_VERSION,
        seconds);
    std::printf("OMPL's times include making the goal poses, the planner's setup and the simplification\n");
    std::printf("%9s %-8s %6s %8s %7s %6s %4s %29s %29s %11s\n",
                "",
                "",
                "",
                "nopath/",
                "",
                "",
                "",
                "ms, all queries",
                "ms, solved queries",
                "median");
    std::printf("%9s %-8s %6s %8s %7s %6s %4s %9s %9s %9s %9s %9s %9s %11s\n",
                "obstacles",
                "planner",
                "solved",
                "unsolved",
                "unreach",
                "gaveup",
                "bad",
                "median",
                "p90",
                "max",
                "median",
                "p90",
                "max",
                "travel deg");
    for (int count : counts) {
        std::mt19937 random(1000 + count);
        Tally product;
        Tally rrt;
        std::vector<double> ratios;
        std::vector<double> prepare_ms;
        std::vector<double> simplify_ms;
        int nopath_rrt_solved = 0;  // the product said nopath, OMPL found a motion
        int found_rrt_unsolved = 0;
        for (int s = 0; s < scenes; ++s) {
            const std::vector<WorldBox> obstacles = bench_scenes::random_scene(random, count);
            const auto prepare_begin = Clock::now();
            const ProductScene product_scene = prepare_product_scene(obstacles);
            prepare_ms.push_back(milliseconds_since(prepare_begin));
            const RrtScene rrt_scene(obstacles);
            for (int t = 0; t < targets; ++t) {
                const WorldPoint target = bench_scenes::random_target(random, obstacles);

                auto begin = Clock::now();
                const ProductAnswer p = plan_with_product(product_scene, kStart, target);
                const double product_ms = milliseconds_since(begin);
                product.ms.push_back(product_ms);
                bool p_solved = false;
                switch (p.outcome) {
                case ProductAnswer::Outcome::found:
                    p_solved = motion_holds(rrt_scene.checker, p.waypoints, kStart, target);
                    ++(p_solved ? product.solved : product.bad);
                    break;
                case ProductAnswer::Outcome::nopath:
                    ++product.nopath;
                    break;
                case ProductAnswer::Outcome::unreachable:
                    ++product.unreachable;
                    break;
                case ProductAnswer::Outcome::gave_up:
                    ++product.gave_up;
                    break;
                }

                begin = Clock::now();
                const RrtAnswer r = plan_with_rrt(rrt_scene, kStart, target, seconds);
                const double rrt_ms = milliseconds_since(begin);
                rrt.ms.push_back(rrt_ms);
                bool r_solved = false;
                if (r.solved) {
                    simplify_ms.push_back(r.simplify_ms);
                    r_solved = motion_holds(rrt_scene.checker, r.waypoints, kStart, target);
                    ++(r_solved ? rrt.solved : rrt.bad);
                } else {
                    ++rrt.nopath;
                }

                if (p_solved) {
                    product.solved_ms.push_back(product_ms);
                    product.travel.push_back(joint_travel(p.waypoints));
                }
                if (r_solved) {
                    rrt.solved_ms.push_back(rrt_ms);
                    rrt.travel.push_back(joint_travel(r.waypoints));
                }
                if (p_solved && r_solved && joint_travel(p.waypoints) > 0)
                    ratios.push_back(joint_travel(r.waypoints) / joint_travel(p.waypoints));
                if (p.outcome == ProductAnswer::Outcome::nopath && r_solved) ++nopath_rrt_solved;
                if (p_solved && !r.solved) ++found_rrt_unsolved;
            }
        }
        print_row(count, "product", product);
        print_row(count, "rrt", rrt);
        std::printf("%9s travel OMPL/product, median over %zu both solved: %s (10th..90th percentile %s..%s)\n",
                    "",
                    ratios.size(),
                    figure(ratios, 0.5, 3).c_str(),
                    figure(ratios, 0.1, 3).c_str(),
                    figure(ratios, 0.9, 3).c_str());
        std::printf("%9s product nopath that OMPL solved: %d; product found, OMPL unsolved: %d\n",
                    "",
                    nopath_rrt_solved,
                    found_rrt_unsolved);
        std::printf(
            "%9s ms, product's per-scene preparation: median %s, max %s; OMPL's simplification: median %s, max %s\n",
            "",
            figure(prepare_ms, 0.5, 2).c_str(),
            figure(prepare_ms, 1.0, 2).c_str(),
            figure(simplify_ms, 0.5, 2).c_str(),
            figure(simplify_ms, 1.0, 2).c_str());
        std::fflush(stdout);
    }
}
