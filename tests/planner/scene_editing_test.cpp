/*
 * Exercises dragging in a scene: grabAt turns a pointer position into a grab, and dragTo applies a
 * later pointer position to the scene through that grab. One grab serves a whole drag, however
 * many motions follow. The result of dragTo tells whether the scene changed, and a refused move
 * has to leave the scene as it was.
 */
#include <gtest/gtest.h>

#include "sceneplan/scene.h"
#include "sceneplan/scene_editing.h"

namespace {

Scene twoBoxes() {
    Scene scene;
    scene.width = 200;
    scene.height = 100;
    scene.obstacles = {{20, 20, 60, 60}, {50, 30, 90, 70}};  // the second over the first
    scene.start = {10, 10};
    scene.goal = {190, 90};
    return scene;
}

TEST(SceneEditing, APressPicksTheStartTheGoalOrTheTopmostObstacle) {
    const Scene scene = twoBoxes();
    // The reach includes its limit: (186, 87) is 4 and 3 away from the goal, exactly 5 in a
    // straight line, and must still pick it.
    const struct {
        Position at;
        Grab::Target target;
        std::size_t index;
        const char* what;
    } cases[] = {
        {{12, 13}, Grab::start, 0, "near the start"},
        {{186, 87}, Grab::goal, 0, "near the goal"},
        {{30, 30}, Grab::obstacle, 0, "the first obstacle only"},
        {{55, 40}, Grab::obstacle, 1, "where both are: the later one"},
        {{90, 70}, Grab::obstacle, 1, "a corner counts"},
        {{150, 50}, Grab::nothing, 0, "free space"},
    };
    for (const auto& c : cases) {
        const Grab grab = grabAt(scene, c.at, 5);
        EXPECT_EQ(grab.target, c.target) << c.what;
        if (c.target == Grab::obstacle) {
            EXPECT_EQ(grab.index, c.index) << c.what;
        }
    }
}

TEST(SceneEditing, DraggingMovesByThePointersTravelFromTheGrab) {
    Scene scene = twoBoxes();
    const Grab box = grabAt(scene, {30, 30}, 5);
    EXPECT_TRUE(dragTo(scene, box, {40, 25}));
    // The travel is now (15, 5), applied to the box as it was when grabbed: 20 + 15 = 35 and 20 +
    // 5 = 25. Added to the box already moved to (30, 15), it would give 45 and 20.
    EXPECT_TRUE(dragTo(scene, box, {45, 35}));  // from the grab, not from the last motion
    EXPECT_EQ(scene.obstacles[0], (Obstacle{35, 25, 75, 65}));
    EXPECT_FALSE(dragTo(scene, box, {45, 35}));  // no travel, no change

    const Grab start = grabAt(scene, {10, 10}, 5);
    EXPECT_TRUE(dragTo(scene, start, {-40, 200}));  // held in the workspace
    EXPECT_EQ(scene.start, (Position{0, 100}));
}

TEST(SceneEditing, MovesThatWouldBreakTheSceneAreRefused) {
    Scene scene = twoBoxes();
    const Scene before = scene;
    // The start into an obstacle, an obstacle over the goal, an obstacle out of the workspace.
    EXPECT_FALSE(dragTo(scene, grabAt(scene, {10, 10}, 5), {40, 40}));
    // Travel (140, 50) would put the first box at 160 to 200 by 70 to 110, around the goal.
    EXPECT_FALSE(dragTo(scene, grabAt(scene, {30, 30}, 5), {170, 80}));
    EXPECT_FALSE(dragTo(scene, grabAt(scene, {30, 30}, 5), {500, 30}));
    EXPECT_FALSE(dragTo(scene, grabAt(scene, {150, 50}, 5), {160, 60}));  // nothing grabbed
    EXPECT_EQ(scene.obstacles, before.obstacles);
    EXPECT_EQ(scene.start, before.start);
    EXPECT_EQ(scene.goal, before.goal);
    // Onto an edge is allowed.
    EXPECT_TRUE(dragTo(scene, grabAt(scene, {10, 10}, 5), {20, 40}));
    EXPECT_EQ(scene.start, (Position{20, 40}));
}

}  // namespace
