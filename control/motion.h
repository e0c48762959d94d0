// The motion core: a command's movement cut into steps, each due at its time
// from the command's start. The tip runs along straight segments at a speed
// in pixels per second, each step at most one pixel further along; the
// joints run along a straight line in joint space, each step small enough
// that no point of the arm moves more than a pixel, so that a painting move
// leaves a solid stroke. The steps are poses to apply; applying them (the
// drag's inverse kinematics, the dots, the refresh) is the caller's.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "arm/arm.h"

// How far a step may move any point of the arm, in pixels, and how long it
// may take: viewers see a slow motion move too, 40 states a second.
constexpr double kLargestStepPixels = 1.0;
constexpr double kLongestStepMs = 25.0;

struct MotionStep {
    enum class Kind { tip, joints } kind = Kind::tip;
    WorldPoint tip{0, 0};         // Kind::tip: where the drag takes the tip
    JointAngles joints{0, 0, 0};  // Kind::joints: the angles
};

// For joints 1 to 3, the farthest any point of the arm can lie from that
// joint: the sum of the link lengths from it outwards.
std::array<double, 3> joint_radii(const Arm& arm);

class Motion {
public:
    // From the tip's place through points in turn (world coordinates), at
    // speed pixels per second (> 0).
    static Motion along(WorldPoint from, std::vector<WorldPoint> points, double speed);
    // From one set of angles to another, the joint that turns furthest at
    // speed degrees per second (> 0). The last step gives `to` exactly.
    static Motion through_joints(const JointAngles& from, const JointAngles& to, const std::array<double, 3>& radii,
                                 double speed);
    // Through joint-space waypoints in turn (the first is where the arm
    // is), each leg along a straight line at speed degrees per second as
    // through_joints; the last step gives the last waypoint exactly.
    static Motion through_joint_path(std::vector<JointAngles> waypoints, const std::array<double, 3>& radii,
                                     double speed);
    // No steps: it ends after ms milliseconds.
    static Motion pause(double ms);

    double duration_ms() const { return duration_ms_; }
    bool finished() const { return finished_; }

    // The next step when it is due at elapsed milliseconds from the start,
    // taken out; nothing when the next one lies later or all are done. A
    // pause finishes once elapsed reaches its length.
    std::optional<MotionStep> next_due(double elapsed_ms);

private:
    enum class Kind { tip, joints, pause };

    bool open_segment();  // the tip's next segment; false at the end
    std::optional<MotionStep> next_tip_step(double elapsed_ms);
    std::optional<MotionStep> next_joint_step(double elapsed_ms);

    Kind kind_ = Kind::pause;
    double duration_ms_ = 0;
    bool finished_ = false;

    // Along the tip's way.
    double ms_per_pixel_ = 0;
    std::vector<WorldPoint> points_;
    std::size_t segment_ = 0;  // the next segment ends at points_[segment_]
    WorldPoint segment_start_{0, 0};
    double length_before_ = 0;  // of the segments before this one
    double segment_length_ = 0;
    std::size_t segment_steps_ = 0;
    std::size_t step_ = 0;  // steps taken in this segment

    // Through joint space: the leg from from_ to to_, then the next ones.
    void open_leg(JointAngles from, JointAngles to);  // by value: from may be to_ itself
    JointAngles from_{0, 0, 0};
    JointAngles to_{0, 0, 0};
    std::size_t joint_steps_ = 0;
    std::size_t joint_step_ = 0;
    std::array<double, 3> radii_{0, 0, 0};
    double speed_ = 1;
    double leg_ms_ = 0;
    double legs_before_ms_ = 0;      // of the legs already done
    std::vector<JointAngles> legs_;  // the waypoints still to go to
    std::size_t next_leg_ = 0;
};
