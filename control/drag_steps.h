// The steps of a tip motion as the arm takes them: each is a drag of the tip,
// solved by the reach from the pose the step before left.
#pragma once

#include <functional>
#include <optional>

#include "arm/arm.h"
#include "control/motion.h"

// The line of the first obstacle that the straight joint-space motion from
// one pose to the other would enter; none when it is free.
using MotionCheck = std::function<std::optional<int>(const JointAngles& from, const JointAngles& to)>;

// The pose a drag to the tip target gives, from the pose `from`, each joint
// kept within half a turn of it. A target beyond reach leaves `from` as it is.
JointAngles drag_pose(const Arm& from, WorldPoint tip);

// The line of the first obstacle the motion's steps, taken from `arm` on,
// would enter; none when every step is free.
std::optional<int> first_block_along(Motion motion, Arm arm, const MotionCheck& blocked_by);
