/*
 * Judges a straight joint-space motion by bounding how far each link can stray from its pose at
 * the middle. Both public queries of the checker screen out non-finite angles, then hand a list of
 * box indices to piece_is_free, which halves the motion recursively and passes on only the boxes
 * still in doubt. The checker holds its own body, boxes and reaches, set once at construction, so
 * queries change no state.
 */
#include "jointplan/motion_check.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "arm/matrix.h"
#include "jointplan/segment_box.h"

namespace {

// Covers the difference between the quick and the arm's own kinematics, and
// the lattice taking 360 degrees as a whole turn (off by 2e-6 px a turn, see
// kArmTurnDegrees) for motions that wind a few dozen turns.
constexpr double kRoundingPixels = 1e-4;

JointAngles middle(const JointAngles& a, const JointAngles& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

bool finite(const JointAngles& a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

}  // namespace

MotionChecker::MotionChecker(const ArmBody& body, const std::vector<WorldBox>& obstacles)
    : body_(body), boxes_(obstacles), reaches_(link_reaches(body)) {}

std::array<double, 3> MotionChecker::link_travel(const JointAngles& from, const JointAngles& to) const {
    std::array<double, 3> travel{};
    // A joint carries its own link and those after it, hence i <= k. A 90 degree turn at reach 100
    // adds 1.5708 * 100 = 157.08 px.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i <= k; ++i) travel[k] += degrees_to_radians(std::fabs(to[i] - from[i])) * reaches_[k][i];
    return travel;
}

bool MotionChecker::piece_is_free(const JointAngles& from, const JointAngles& to,
                                  std::vector<std::size_t> candidates) const {
    const std::array<double, 3> travel = link_travel(from, to);
    const JointAngles mid = middle(from, to);
    const ArmPoints p = quick_arm_points(body_, mid);
    const bool some_link_still = travel[0] == 0 || travel[1] == 0 || travel[2] == 0;
    // Still links get no rounding margin below, so they need the arm's own kinematics rather than
    // the quick ones.
    const ArmPoints exact = some_link_still ? arm_points(body_, mid) : p;
    bool still_moving = false;
    std::vector<std::size_t> undecided;
    for (std::size_t index : candidates) {
        const WorldBox& box = boxes_[index];
        bool decided = true;
        for (int k = 0; k < 3; ++k) {
            if (travel[k] == 0) {
                // Nothing turns before this link: it stands still, judged exactly.
                if (segment_enters_box(exact[k], exact[k + 1], box)) return false;
                continue;
            }
            // Half the travel bounds the stray from the middle to either end: 0.1 px of travel
            // gives 0.0501 px.
            const double half = travel[k] / 2 + kRoundingPixels;
            // The cheap bounding test goes first to spare most distant boxes the distance
            // computation.
            if (!segment_near_box(p[k], p[k + 1], box, half)) continue;
            if (segment_box_distance(p[k], p[k + 1], box) > half) continue;
            if (segment_enters_box(p[k], p[k + 1], box)) return false;  // the middle pose itself goes through
            decided = false;
            // Only an undecided link calls for more halving; one already clear may move further.
            if (travel[k] > kMotionResolutionPixels) still_moving = true;
        }
        if (!decided) undecided.push_back(index);
    }
    if (undecided.empty()) return true;
    if (!still_moving) return false;  // too close to tell at the resolution
    // Travel halves each time, so 10 px takes 7 halvings to reach 0.078 px. The first half gets a
    // copy of the list because the second still needs it.
    return piece_is_free(from, mid, undecided) && piece_is_free(mid, to, std::move(undecided));
}

bool MotionChecker::is_free_of(const JointAngles& from, const JointAngles& to,
                               const std::vector<std::size_t>& candidates) const {
    // A NaN would fail the comparisons in segment_near_box and so pass as clear.
    if (!finite(from) || !finite(to)) return false;
    if (candidates.empty()) return true;
    return piece_is_free(from, to, candidates);
}

bool MotionChecker::is_free(const JointAngles& from, const JointAngles& to) const {
    std::vector<std::size_t> all(boxes_.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    if (!finite(from) || !finite(to)) return false;
    return piece_is_free(from, to, std::move(all));
}

std::optional<std::size_t> MotionChecker::first_blocking(const JointAngles& from, const JointAngles& to) const {
    // Boxes are tried singly in index order, so the first refusal has the lowest index.
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (!is_free_of(from, to, {i})) return i;
    return std::nullopt;
}

JointAngles short_way_end(const JointAngles& from, const JointAngles& to) {
    if (!finite(from) || !finite(to)) return from;
    JointAngles end = from;
    for (int i = 0; i < 3; ++i) {
        // fmod keeps the sign, leaving a change within (-360, 360), so one correction suffices:
        // 350 to 10 gives -340, then 20, and ends at 370.
        double change = std::fmod(to[i] - from[i], 360.0);
        if (change > 180) change -= 360;
        if (change <= -180) change += 360;
        end[i] = from[i] + change;
    }
    return end;
}

bool motion_is_free(const ArmBody& body, const std::vector<WorldBox>& obstacles, const JointAngles& from,
                    const JointAngles& to) {
    // Builds a checker per call; for many motions keep one MotionChecker.
    return MotionChecker(body, obstacles).is_free(from, to);
}

std::optional<std::size_t> first_blocking_obstacle(const ArmBody& body, const std::vector<WorldBox>& obstacles,
                                                   const JointAngles& from, const JointAngles& to) {
    return MotionChecker(body, obstacles).first_blocking(from, to);
}
