// The free-space map on coarse lattices, against the tests' own dense
// checks: every step the map holds free keeps clear of every obstacle over
// its whole motion; every step whose middle pose keeps the margin the map
// asks for is held free; nodes joined by steps share a component and no
// others do.
#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>

#include "arm/matrix.h"
#include "jointplan/free_space_map.h"
#include "tests/jointplan/independent_check.h"

namespace {

const ArmBody kBody;

std::vector<WorldBox> random_scene(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> x(475 - 330, 475 + 330);
    std::uniform_real_distribution<double> y(470 - 330, 470 + 330);
    std::uniform_real_distribution<double> size(5, 80);
    std::vector<WorldBox> obstacles;
    for (int i = 0; i < count; ++i) {
        const double left = x(random);
        const double top = y(random);
        const double right = left + size(random);  // drawn before the bottom
        obstacles.push_back(world_box_from_window(left, top, right, top + size(random)));
    }
    return obstacles;
}

JointAngles node_pose(const FreeSpaceMap& map, LatticeNode node) {
    return {map.coordinate(node, 0) * map.step_degrees(),
            map.coordinate(node, 1) * map.step_degrees(),
            map.coordinate(node, 2) * map.step_degrees()};
}

TEST(FreeSpaceMap, StepsHeldFreeAreFreeAndClearStepsAreHeld) {
    std::mt19937 random(5);
    int free_steps = 0;
    int blocked_steps = 0;
    for (int scene = 0; scene < 4; ++scene) {
        const std::vector<WorldBox> obstacles = random_scene(random, 6 + 4 * scene);
        MapSettings settings;
        settings.steps_per_turn = scene % 2 ? 72 : 90;
        settings.threads = 1 + scene % 2;
        const FreeSpaceMap map(kBody, obstacles, settings);
        const int n = map.steps_per_turn();
        // The most any link must keep on any step: the tip's lever about
        // joint 1 over half a step.
        const double widest = 325 * degrees_to_radians(map.step_degrees() / 2) + kStepClearance + 1e-3;
        std::uniform_int_distribution<int> index(0, n - 1);
        for (int k = 0; k < 3000; ++k) {
            const LatticeNode node = map.node(index(random), index(random), index(random));
            const int joint = k % 3;
            const JointAngles from = node_pose(map, node);
            JointAngles to = from;
            to[joint] += map.step_degrees();
            JointAngles middle = from;
            middle[joint] += map.step_degrees() / 2;
            SCOPED_TRACE(testing::Message() << "scene " << scene << " node " << node << " joint " << joint);
            if (map.step_free(node, joint)) {
                ++free_steps;
                EXPECT_FALSE(sampled_motion_hits(kBody, from, to, obstacles, 0.04));
            } else {
                ++blocked_steps;
                EXPECT_TRUE(pose_hits(kBody, middle, obstacles, widest));
            }
        }
    }
    EXPECT_GT(free_steps, 1000);
    EXPECT_GT(blocked_steps, 500);
}

TEST(FreeSpaceMap, ComponentsAreWhatStepsJoin) {
    std::mt19937 random(11);
    const std::vector<WorldBox> obstacles = random_scene(random, 12);
    MapSettings settings;
    settings.steps_per_turn = 36;
    const FreeSpaceMap map(kBody, obstacles, settings);
    const int n = map.steps_per_turn();
    const std::size_t nodes = std::size_t(n) * n * n;
    // Breadth first over the steps from every node not yet reached: each
    // region found is one component, and a different one from the others.
    std::vector<int> region(nodes, -1);
    std::vector<uint32_t> seen_components;
    for (LatticeNode first = 0; first < nodes; ++first) {
        if (region[first] >= 0 || !map.touched(first)) {
            if (!map.touched(first)) {
                EXPECT_EQ(map.component(first), FreeSpaceMap::kNoComponent);
            }
            continue;
        }
        const int id = int(seen_components.size());
        const uint32_t component = map.component(first);
        ASSERT_NE(component, FreeSpaceMap::kNoComponent);
        for (uint32_t other : seen_components) ASSERT_NE(other, component);
        seen_components.push_back(component);
        std::queue<LatticeNode> line;
        line.push(first);
        region[first] = id;
        while (!line.empty()) {
            const LatticeNode at = line.front();
            line.pop();
            ASSERT_EQ(map.component(at), component);
            for (int joint = 0; joint < 3; ++joint)
                for (int direction : {1, -1}) {
                    const bool free = direction > 0 ? map.step_free(at, joint) : map.step_down_free(at, joint);
                    const LatticeNode next = map.neighbour(at, joint, direction);
                    if (free && region[next] < 0) {
                        region[next] = id;
                        line.push(next);
                    }
                }
        }
    }
    EXPECT_GT(seen_components.size(), 1u);  // the scene splits the joint space
}

}  // namespace
