// Whether a straight motion in joint space keeps every link out of every
// obstacle, judged over the whole motion rather than at sampled poses.
//
// Along a straight motion a point of link k moves at most
// D_k = sum over joints i <= k of |turn_i| (radians) * reach_k,i, reach
// being how far link k can lie from joint i. Every pose of the motion then
// lies within D_k / 2 of the middle pose, point for point, so a link whose
// middle position keeps more than D_k / 2 from an obstacle's inside is
// clear of it for the whole motion. Otherwise the motion is halved and each
// half judged again, until the pieces are smaller than the resolution: a
// piece still undecided then is refused. The check is conservative: it may
// refuse a motion that passes within the resolution of an obstacle, never
// pass one that goes through. A link that does not move at all (no joint
// at or before it turns) is judged exactly.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "jointplan/arm_body.h"

// Pieces are halved until every link moves at most this far (pixels): a
// motion is refused only when the middle pose of such a piece comes within
// half of it (0.05 px) of an obstacle.
constexpr double kMotionResolutionPixels = 0.1;

class MotionChecker {
public:
    MotionChecker(const ArmBody& body, const std::vector<WorldBox>& obstacles);

    // Whether the straight motion from one pose to the other is free of all
    // obstacles.
    bool is_free(const JointAngles& from, const JointAngles& to) const;
    // The same, against only the listed obstacles (indices into the list),
    // for callers that have ruled the others out already.
    bool is_free_of(const JointAngles& from, const JointAngles& to, const std::vector<std::size_t>& candidates) const;
    // The lowest-numbered obstacle the motion is refused for; nothing when free.
    std::optional<std::size_t> first_blocking(const JointAngles& from, const JointAngles& to) const;

    // How far any point of link k may move along the motion (pixels).
    std::array<double, 3> link_travel(const JointAngles& from, const JointAngles& to) const;

    const ArmBody& body() const { return body_; }
    const std::vector<WorldBox>& boxes() const { return boxes_; }

private:
    bool piece_is_free(const JointAngles& from, const JointAngles& to, std::vector<std::size_t> candidates) const;

    ArmBody body_;
    std::vector<WorldBox> boxes_;
    std::array<std::array<double, 3>, 3> reaches_;
};

// The end of a hand-made step: each joint turns the short way from `from`
// towards `to` (whose angles may carry whole turns), its change taken within
// (-180, 180]. Non-finite angles give `from` unchanged.
JointAngles short_way_end(const JointAngles& from, const JointAngles& to);

bool motion_is_free(const ArmBody& body, const std::vector<WorldBox>& obstacles, const JointAngles& from,
                    const JointAngles& to);

// The lowest-numbered obstacle that blocks the straight joint-space motion;
// nothing when it is free.
std::optional<std::size_t> first_blocking_obstacle(const ArmBody& body, const std::vector<WorldBox>& obstacles,
                                                   const JointAngles& from, const JointAngles& to);
